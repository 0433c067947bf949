/* Preloaded into a program under test: every call of Csound's csoundCompile,
 * from the program or from a plug-in it loaded, adds a line to the file
 * QUORBEL_COMPILES names before Csound compiles, so a test can count how
 * often a command compiled an orchestra. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef int (*Compile)(void*, int, const char**);

int csoundCompile(void* csound, int argc, const char** argv) {
	static Compile compile = NULL;
	if (!compile)
		compile = (Compile)dlsym(RTLD_NEXT, "csoundCompile");
	const char* path = getenv("QUORBEL_COMPILES");
	FILE* out = path && *path ? fopen(path, "a") : NULL;
	if (out) {
		fprintf(out, "%s\n", argc > 1 && argv[argc - 1] ? argv[argc - 1] : "");
		fclose(out);
	}
	return compile ? compile(csound, argc, argv) : -1;
}
