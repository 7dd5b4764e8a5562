// The programs' allocation: nothing in them throws (runtime/fatal_end.cpp),
// and the C++ library's operator new would throw bad_alloc, bringing the
// exception runtime with it. Linked into each program itself, not taken
// from a library, so that it is the one every part of the program uses.
#include <cstdlib>
#include <new>

// Memory the programs cannot get ends them as a bad_alloc that nothing
// catches would: by abort, which the crash handlers see.
namespace {

void* allocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) std::abort();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
