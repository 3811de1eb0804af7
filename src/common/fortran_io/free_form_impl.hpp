#pragma once
// Implementation detail; include the public header instead.
