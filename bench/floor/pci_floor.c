// SPDX-License-Identifier: MIT
// The floor of `tarvex pci`: the least a program must do to print this machine's PCI functions as
// `lspci -nn` lines. It lists sys/bus/pci/devices, reads each function's identifier files once,
// reads pci.ids once and keeps only the names of the wanted vendors, devices and classes, then
// prints. Statically linked, so that no loader work is counted that tarvex could avoid too.
//   pci_floor [PCI_IDS]    (default: /usr/share/misc/pci.ids)
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kMaxFunctions = 4096, kNameLength = 160 };

struct Function {
  char slot[16];
  unsigned vendor, device, classCode, revision;
  int hasRevision;
  char vendorName[kNameLength], deviceName[kNameLength], className[kNameLength], progName[kNameLength];
};

static struct Function functions[kMaxFunctions];
static int count;

static char* slurp(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return NULL;
  struct stat st;
  size_t capacity = fstat(fd, &st) == 0 && st.st_size > 0 ? (size_t)st.st_size + 1 : 4096;
  char* text = malloc(capacity);
  size_t used = 0;
  for (ssize_t n; (n = read(fd, text + used, capacity - used - 1)) > 0;) {
    used += (size_t)n;
    if (used + 1 == capacity) text = realloc(text, capacity *= 2);
  }
  close(fd);
  text[used] = '\0';
  if (size) *size = used;
  return text;
}

static int hexFile(const char* dir, const char* file, unsigned* value) {
  char path[512], text[32];
  snprintf(path, sizeof path, "%s/%s", dir, file);
  int fd = open(path, O_RDONLY);
  if (fd < 0) return 0;
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  *value = (unsigned)strtoul(text, NULL, 16);
  return 1;
}

static int bySlot(const void* a, const void* b) {
  return strcmp(((const struct Function*)a)->slot, ((const struct Function*)b)->slot);
}

// The text after the tabs and the 4- or 2-digit number at the start of a pci.ids line.
static void copyName(char* out, const char* line, size_t skip, const char* end) {
  const char* name = line + skip;
  while (name < end && (*name == ' ' || *name == '\t')) ++name;
  size_t length = (size_t)(end - name) < kNameLength - 1 ? (size_t)(end - name) : kNameLength - 1;
  memcpy(out, name, length);
  out[length] = '\0';
}

static void nameFunctions(const char* database) {
  size_t size;
  char* text = slurp(database, &size);
  if (!text) return;
  unsigned vendor = 0, klass = 0, subclass = 0;
  int inClasses = 0;
  for (char* line = text; line < text + size;) {
    char* end = memchr(line, '\n', (size_t)(text + size - line));
    if (!end) end = text + size;
    if (line[0] == 'C' && line[1] == ' ') {
      inClasses = 1;
      klass = (unsigned)strtoul(line + 2, NULL, 16);
      for (int i = 0; i < count; ++i)
        if (functions[i].classCode >> 16 == klass && !functions[i].className[0])
          copyName(functions[i].className, line, 4, end);
    } else if (inClasses && line[0] == '\t' && line[1] == '\t') {
      unsigned prog = (unsigned)strtoul(line + 2, NULL, 16);
      for (int i = 0; i < count; ++i)
        if (functions[i].classCode == (klass << 16 | subclass << 8 | prog))
          copyName(functions[i].progName, line, 4, end);
    } else if (inClasses && line[0] == '\t') {
      subclass = (unsigned)strtoul(line + 1, NULL, 16);
      for (int i = 0; i < count; ++i)
        if (functions[i].classCode >> 8 == (klass << 8 | subclass)) copyName(functions[i].className, line, 3, end);
    } else if (!inClasses && line[0] != '\t' && line[0] != '#' && line < end) {
      vendor = (unsigned)strtoul(line, NULL, 16);
      for (int i = 0; i < count; ++i)
        if (functions[i].vendor == vendor) copyName(functions[i].vendorName, line, 4, end);
    } else if (!inClasses && line[0] == '\t' && line[1] != '\t') {
      unsigned device = (unsigned)strtoul(line + 1, NULL, 16);
      for (int i = 0; i < count; ++i)
        if (functions[i].vendor == vendor && functions[i].device == device)
          copyName(functions[i].deviceName, line, 5, end);
    }
    line = end + 1;
  }
  free(text);
}

int main(int argc, char** argv) {
  const char* database = argc > 1 ? argv[1] : "/usr/share/misc/pci.ids";
  const char* root = "/sys/bus/pci/devices";
  DIR* dir = opendir(root);
  if (!dir) return 1;
  for (struct dirent* entry; (entry = readdir(dir)) && count < kMaxFunctions;) {
    if (entry->d_name[0] == '.') continue;
    char path[512];
    snprintf(path, sizeof path, "%s/%s", root, entry->d_name);
    struct Function* f = &functions[count];
    memset(f, 0, sizeof *f);
    snprintf(f->slot, sizeof f->slot, "%s", entry->d_name + 5);  // without the domain "0000:"
    if (!hexFile(path, "vendor", &f->vendor) || !hexFile(path, "device", &f->device) ||
        !hexFile(path, "class", &f->classCode))
      continue;
    f->hasRevision = hexFile(path, "revision", &f->revision);
    ++count;
  }
  closedir(dir);
  qsort(functions, (size_t)count, sizeof functions[0], bySlot);
  nameFunctions(database);
  for (int i = 0; i < count; ++i) {
    const struct Function* f = &functions[i];
    printf("%s %s [%04x]: %s %s [%04x:%04x]", f->slot, f->className[0] ? f->className : "Class", f->classCode >> 8,
           f->vendorName[0] ? f->vendorName : "Device", f->deviceName[0] ? f->deviceName : "Device", f->vendor,
           f->device);
    if (f->hasRevision && f->revision) printf(" (rev %02x)", f->revision);
    if (f->classCode & 0xff)
      printf(f->progName[0] ? " (prog-if %02x [%s])" : " (prog-if %02x)", f->classCode & 0xff, f->progName);
    putchar('\n');
  }
  return 0;
}
