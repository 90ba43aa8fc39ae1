#pragma once
// The one initialisation of libgcrypt that the program's digests and its
// scrambler share (the library wants it once per process, before any use).

namespace krk {

void InitGcrypt();

} // namespace krk
