// Loaded into every 32-bit Wine process that runs under qemu-user (LD_PRELOAD of the guest, set
// by scripts/wine32-emulated.sh). qemu-user 7.2 passes MAP_FIXED_NOREPLACE on as a plain address
// hint: a mapping whose address is taken lands elsewhere instead of failing. Wine reserves the
// whole 32-bit address space at start with that flag and splits every refused range in halves
// down to 64 KiB, so each process made some 100000 emulated mmap calls (more than a minute of
// CPU) before it ran any code. Here the flag keeps its kernel meaning: a mapping not placed at
// the address asked for is undone and the call fails with EEXIST.
//
// Built with `cc -m32 -shared -nostdlib`: no 32-bit C library is needed at build time, the
// three functions it calls are found in the process's own C library when it is loaded.
typedef unsigned int size_t;

#define MAP_FAILED ((void*)-1)
#define MAP_FIXED_NOREPLACE 0x100000
#define EEXIST 17
#define RTLD_NEXT ((void*)-1l)

extern void* dlsym(void* handle, const char* name);
extern int munmap(void* addr, size_t length);
extern int* __errno_location(void);

static void* placed_or_refused(void* wanted, void* got, size_t length, int flags) {
  if (!(flags & MAP_FIXED_NOREPLACE) || got == MAP_FAILED || got == wanted) return got;
  munmap(got, length);
  *__errno_location() = EEXIST;
  return MAP_FAILED;
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd, long long offset) {
  typedef void* (*mmap64_fn)(void*, size_t, int, int, int, long long);
  static mmap64_fn next;
  if (!next) next = (mmap64_fn)dlsym(RTLD_NEXT, "mmap64");
  void* got = next(addr, length, prot, flags & ~MAP_FIXED_NOREPLACE, fd, offset);
  return placed_or_refused(addr, got, length, flags);
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, long offset) {
  typedef void* (*mmap_fn)(void*, size_t, int, int, int, long);
  static mmap_fn next;
  if (!next) next = (mmap_fn)dlsym(RTLD_NEXT, "mmap");
  void* got = next(addr, length, prot, flags & ~MAP_FIXED_NOREPLACE, fd, offset);
  return placed_or_refused(addr, got, length, flags);
}
