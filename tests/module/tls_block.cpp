// A library with 16 bytes of thread-local storage, as many a system library
// a plug-in brings in has: glibc allocates a thread's block of it with malloc
// at that thread's first access. Built without the sanitizers, as those
// libraries are.
extern "C" void** quorbelTlsSlots() {
	static thread_local void* slots[2];
	return slots;
}
