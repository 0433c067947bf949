/* Preloaded into a program under test: as the program exits, copies the
 * files mapped into it (the lines of /proc/self/maps that name a file) to
 * the file QUORBEL_MAPS_AT_EXIT names, so a test can see every library the
 * program loaded on the way, including those opened with dlopen. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__attribute__((destructor)) static void writeMapsAtExit(void) {
	const char* path = getenv("QUORBEL_MAPS_AT_EXIT");
	if (!path || !*path)
		return;
	FILE* maps = fopen("/proc/self/maps", "r");
	FILE* out = fopen(path, "w");
	if (maps && out) {
		char line[4096];
		while (fgets(line, sizeof line, maps)) {
			const char* file = strchr(line, '/');
			if (file)
				fputs(file, out);
		}
	}
	if (maps)
		fclose(maps);
	if (out)
		fclose(out);
}
