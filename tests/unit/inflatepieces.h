// The inflater run over a whole stream with its input and room in pieces, shared
// by the codec unit tests (blocks from the pool) and the inflate fuzz target
// (blocks from the C heap). Every input piece is copied into a block of exactly
// its size, so that a read past it shows under the sanitizer.
#pragma once
#include "../../codecs/inflate.h"
#include "../../framework/memprim.h"

namespace codectest {

struct outcome {
    int result;             // inflate_end, inflate_error, or inflate_needinput when cut short
    char const* message;
    kzv::u32 length;
};

// Inflates `in` into `out`, `piece` input bytes and `room` output bytes at a time
// (0: all at once), in the work area given (INFLATE_WORKBYTES). `blocks` lends
// the piece copies: take(size) gives a block, give(block) takes it back.
template <class blocksource>
outcome inflatepieces(void* work, kzv::u8 const* in, kzv::u32 n, kzv::u8* out, kzv::u32 capacity,
                      kzv::u32 piece, kzv::u32 room, blocksource& blocks)
{
    using namespace kzv;
    inflater z;
    z.init(work);
    z.window = z.out = out;
    u32 taken = 0;
    int r = inflate_needinput;
    for (;;) {
        u32 size = piece && n - taken > piece ? piece : n - taken;
        u8* copy = (u8*)blocks.take(size ? size : 1);
        memcpy(copy, in + taken, size);
        z.next = copy;
        z.end = copy + size;
        do {
            u32 left = capacity - (u32)(z.out - out);
            z.outend = z.out + (room && room < left ? room : left);
            r = z.run();
        } while (r == inflate_needoutput && z.out < out + capacity);
        taken += (u32)(z.next - copy);
        blocks.give(copy);
        if (r != inflate_needinput || taken == n)
            break;
    }
    return {r, z.message, (u32)(z.out - out)};
}

} // namespace codectest
