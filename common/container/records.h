// Every record shared with the recognition and RFID libraries, for the code that walks all
// payload kinds (container copy and release, the container JSON). Code that needs one family
// includes that family's header instead.
#pragma once

#include "common/container/geometry.h"
#include "common/container/records_authenticity.h"
#include "common/container/records_barcode.h"
#include "common/container/records_candidates.h"
#include "common/container/records_checks.h"
#include "common/container/records_device.h"
#include "common/container/records_document.h"
#include "common/container/records_graphics.h"
#include "common/container/records_mrz.h"
#include "common/container/records_position.h"
#include "common/container/records_text.h"
#include "common/container/records_text_result.h"
#include "common/container/result_container.h"
#include "common/container/result_types.h"
