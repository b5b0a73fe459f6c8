/* The one compiled copy of stb_vorbis; everything else includes it header-only. */
#include <stb_vorbis.h>
