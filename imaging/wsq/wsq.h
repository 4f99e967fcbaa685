// The WSQ codec kit's C interface: whole FBI WSQ grey-scale fingerprint files to and from 8-bit
// pixel blocks in memory. Blocks handed out are allocated with malloc and released by the caller
// with free. Every entry point is re-entrant: the kit keeps no state between calls.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Results of the entry points; anything other than WSQ_OK is a failure.
#define WSQ_OK 0
#define WSQ_ERR_ARGUMENT (-1)    /* a null slot or pointer, a bad size, depth or rate */
#define WSQ_ERR_FORMAT (-2)      /* the data is not a well-formed WSQ stream */
#define WSQ_ERR_TRUNCATED (-3)   /* the data ends before the stream does */
#define WSQ_ERR_MEMORY (-4)      /* a block could not be allocated */
#define WSQ_ERR_TOO_LARGE (-5)   /* the frame is larger than the kit decodes */
#define WSQ_ERR_UNSUPPORTED (-6) /* a well-formed stream using something the kit does not do */

// Encodes h rows of w grey bytes (top row first, d must be 8) at `bitrate` bits per pixel. The
// file records `ppi` in its NIST comment; `comment_text` (null or empty for none) is added as a
// comment of its own. On success *odata holds the file and *olen its size.
int wsq_encode_mem(unsigned char** odata, int* olen, float bitrate, unsigned char* idata, int w, int h, int d,
                   int ppi, char* comment_text);

// Decodes a WSQ file. With header_only 0 *odata receives *ow x *oh grey bytes, top row first; with
// header_only 1 only the markers up to the frame header are read, *odata is left untouched and
// *lossyflag is not set. *od is 8, *oppi the resolution of the NIST comment or -1 without one.
int wsq_decode_mem(unsigned char** odata, int* ow, int* oh, int* od, int* oppi, int* lossyflag,
                   unsigned char* idata, int ilen, int header_only);

#ifdef __cplusplus
}
#endif
