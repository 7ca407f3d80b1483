// SPDX-License-Identifier: MIT
// The floor of `tarvex cpu`: the least a program must do to print the same report on this machine.
// It reads /proc/cpuinfo once (brand, vendor, clock), the online CPU list, each online CPU's
// package and core IDs, and cpu0's cache sizes, each file once, then prints the block. Statically
// linked, so that no loader work is counted that tarvex could avoid too.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

enum { kMaxCpus = 4096 };

static ssize_t readFile(const char* path, char* text, size_t size) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  ssize_t used = 0;
  for (ssize_t n; used < (ssize_t)size - 1 && (n = read(fd, text + used, size - 1 - (size_t)used)) > 0;) used += n;
  close(fd);
  text[used] = '\0';
  return used;
}

static long numberFile(const char* path) {
  char text[64];
  return readFile(path, text, sizeof text) > 0 ? strtol(text, NULL, 10) : -1;
}

// The value of the first "key : value" line of cpuinfo, up to its line end.
static void field(const char* cpuinfo, const char* key, char* out, size_t size) {
  out[0] = '\0';
  const char* at = strstr(cpuinfo, key);
  if (!at || !(at = strchr(at, ':'))) return;
  at += 2;
  size_t length = strcspn(at, "\n");
  if (length >= size) length = size - 1;
  memcpy(out, at, length);
  out[length] = '\0';
}

int main(void) {
  static char cpuinfo[1 << 20];
  readFile("/proc/cpuinfo", cpuinfo, sizeof cpuinfo);
  char brand[256], vendor[64], mhz[64];
  field(cpuinfo, "model name", brand, sizeof brand);
  field(cpuinfo, "vendor_id", vendor, sizeof vendor);
  field(cpuinfo, "cpu MHz", mhz, sizeof mhz);

  char online[4096];
  readFile("/sys/devices/system/cpu/online", online, sizeof online);
  static long packageOf[kMaxCpus], coreOf[kMaxCpus];
  int threads = 0, packages = 0, cores = 0;
  for (char* range = strtok(online, ",\n"); range; range = strtok(NULL, ",\n")) {
    long first = strtol(range, &range, 10), last = *range == '-' ? strtol(range + 1, NULL, 10) : first;
    for (long cpu = first; cpu <= last && threads < kMaxCpus; ++cpu) {
      char path[128];
      snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%ld/topology/physical_package_id", cpu);
      long package = numberFile(path);
      snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%ld/topology/core_id", cpu);
      long core = numberFile(path);
      int newPackage = 1, newCore = 1;
      for (int i = 0; i < threads; ++i) {
        if (packageOf[i] == package) newPackage = 0;
        if (packageOf[i] == package && coreOf[i] == core) newCore = 0;
      }
      packages += newPackage;
      cores += newCore;
      packageOf[threads] = package;
      coreOf[threads++] = core;
    }
  }

  long l2 = 0, l3 = 0;
  for (int index = 0; index < 8; ++index) {
    char path[128], text[64];
    snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu0/cache/index%d/level", index);
    long level = numberFile(path);
    if (level < 0) break;
    snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu0/cache/index%d/size", index);
    if (readFile(path, text, sizeof text) <= 0) continue;
    long kib = strtol(text, NULL, 10);
    if (level == 2) l2 = kib;
    if (level == 3) l3 = kib;
  }

  struct utsname machine;
  uname(&machine);
  printf("CPU\n  Brand         %s\n  Vendor        %s\n  Architecture  %s\n", brand, vendor,
         strcmp(machine.machine, "x86_64") == 0 ? "x86" : machine.machine);
  printf("  Packages      %d\n  Cores         %d\n  Threads       %d\n", packages, cores, threads);
  printf("  Frequency     %g GHz\n  L2 cache      %g MiB\n  L3 cache      %g MiB\n", atof(mhz) / 1000, l2 / 1024.0,
         l3 / 1024.0);
  return 0;
}
