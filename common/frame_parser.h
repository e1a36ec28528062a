/* The shape shared by every frame parser: a transport feeds it the chunks it
 * reads, it reassembles one frame in the caller's buffer and says how many
 * bytes are still missing (positive), that the frame is complete (0), or that
 * it refuses the frame (negative). */
#ifndef VELTRIX_COMMON_FRAME_PARSER_H
#define VELTRIX_COMMON_FRAME_PARSER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*PkgFormateFn)(const uint8_t* chunk, uint32_t chunkLen, uint8_t* frame, uint32_t* frameLen);

#ifdef __cplusplus
}
#endif

#endif
