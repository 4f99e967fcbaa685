// The kit's C entry points over the stream reader. Failures inside are raised as StreamError (or
// std::bad_alloc) and become result codes here; the output slots are written only on success.
#include <new>

#include "imaging/wsq/wsq.h"
#include "imaging/wsq/wsq_stream.h"

using namespace wsq;

extern "C" int wsq_decode_mem(unsigned char** odata, int* ow, int* oh, int* od, int* oppi, int* lossyflag,
                              unsigned char* idata, int ilen, int header_only) {
    if (ow == nullptr || oh == nullptr || od == nullptr || oppi == nullptr || idata == nullptr || ilen <= 0) {
        return WSQ_ERR_ARGUMENT;
    }
    if (!header_only) {
        // Pixel decoding needs the wavelet reconstruction, which this kit does not have yet.
        return WSQ_ERR_UNSUPPORTED;
    }
    (void)odata;
    (void)lossyflag;
    try {
        const ParsedStream stream = readStream(idata, static_cast<std::size_t>(ilen), true);
        *ow = stream.frame.width;
        *oh = stream.frame.height;
        *od = 8;
        *oppi = stream.ppi;
        return WSQ_OK;
    } catch (const StreamError& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return WSQ_ERR_MEMORY;
    }
}
