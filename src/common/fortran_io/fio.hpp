#pragma once
// The shared Fortran-style text and record I/O layer.
#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/formatted_read.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "common/fortran_io/record_sink.hpp"
#include "common/fortran_io/record_source.hpp"
#include "common/fortran_io/status.hpp"
#include "common/fortran_io/stream_record_reader.hpp"
#include "common/fortran_io/stream_record_writer.hpp"
#include "common/fortran_io/unformatted.hpp"
