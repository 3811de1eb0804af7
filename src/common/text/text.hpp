#pragma once
// The shared string, number, file-name and character-map routines and the fatal exit.
#include "common/text/case_conversion.hpp"
#include "common/text/char_maps.hpp"
#include "common/text/console_lines.hpp"
#include "common/text/file_names.hpp"
#include "common/text/missing_value.hpp"
#include "common/text/numbers.hpp"
#include "common/text/replace.hpp"
#include "common/text/search.hpp"
#include "common/text/split.hpp"
#include "common/text/stop_on_error.hpp"
#include "common/text/words.hpp"
