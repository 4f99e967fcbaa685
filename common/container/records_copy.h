// Deep copy, release and coordinate scaling of every result record family, for the code that
// walks all payload kinds (container copy and release). Code that needs one family includes
// that family's header instead.
#pragma once

#include "common/container/coordinate_scaling.h"
#include "common/container/raw_image.h"
#include "common/container/records_authenticity_copy.h"
#include "common/container/records_barcode_copy.h"
#include "common/container/records_candidates_copy.h"
#include "common/container/records_checks_copy.h"
#include "common/container/records_device_copy.h"
#include "common/container/records_document_copy.h"
#include "common/container/records_graphics_copy.h"
#include "common/container/records_mrz_copy.h"
#include "common/container/records_position_copy.h"
#include "common/container/records_text_copy.h"
#include "common/container/records_text_result_copy.h"
