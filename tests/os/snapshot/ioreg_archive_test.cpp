// SPDX-License-Identifier: MIT
// The registry explorer's .ioreg files: keyed archives written here with libplist in the shape the
// app writes, read into a registry (both planes, class chains, properties, several parents), as a
// snapshot folder's registry and as a snapshot alone; malformed archives refused naming the object.
#include "os/snapshot/ioreg_archive.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/kernel_values.h"
#include "os/registry_tree.h"
#include "os/snapshot/snapshot_source.h"
#include "support/temp_tree.h"

namespace tvx::os::snapshot {
namespace {

using Uid = uint64_t;

// "$objects" of a keyed archive, filled object by object; every value refers to the others by UID.
class ArchiveWriter {
 public:
  ArchiveWriter() : objects_(plist_new_array()) { text("$null"); }
  ~ArchiveWriter() { plist_free(objects_); }
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  Uid add(plist_t object) {
    plist_array_append_item(objects_, object);
    return count_++;
  }
  void replace(Uid slot, plist_t object) { plist_array_set_item(objects_, object, static_cast<uint32_t>(slot)); }
  plist_t object(Uid uid) const { return plist_array_get_item(objects_, static_cast<uint32_t>(uid)); }

  Uid text(const std::string& s) { return add(plist_new_string(s.c_str())); }
  // A class description, written once per class.
  Uid classOf(const std::vector<std::string>& chain) {
    auto [it, fresh] = classes_.emplace(chain.front(), 0);
    if (!fresh) return it->second;
    plist_t names = plist_new_array();
    for (const auto& c : chain) plist_array_append_item(names, plist_new_string(c.c_str()));
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "$classname", plist_new_string(chain.front().c_str()));
    plist_dict_set_item(d, "$classes", names);
    return it->second = add(d);
  }
  Uid array(const std::vector<Uid>& members) {
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "NS.objects", uids(members));
    plist_dict_set_item(d, "$class", plist_new_uid(classOf({"NSMutableArray", "NSArray", "NSObject"})));
    return add(d);
  }
  Uid dictionary(const std::vector<std::pair<Uid, Uid>>& pairs) {
    std::vector<Uid> keys, values;
    for (auto [k, v] : pairs) keys.push_back(k), values.push_back(v);
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "NS.keys", uids(keys));
    plist_dict_set_item(d, "NS.objects", uids(values));
    plist_dict_set_item(d, "$class", plist_new_uid(classOf({"NSMutableDictionary", "NSDictionary", "NSObject"})));
    return add(d);
  }
  // Plane name -> text, as "namesInPlanes" keeps them.
  Uid texts(const std::map<std::string, std::string>& byPlane) {
    std::vector<std::pair<Uid, Uid>> pairs;
    for (const auto& [plane, value] : byPlane) pairs.emplace_back(text(plane), text(value));
    return dictionary(pairs);
  }

  // The whole archive, binary as the app saves it, with "$top" naming topObject as its root.
  std::string binary(Uid topObject) const {
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "$version", plist_new_uint(100000));
    plist_dict_set_item(top, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t tops = plist_new_dict();
    plist_dict_set_item(tops, "root", plist_new_uid(topObject));
    plist_dict_set_item(top, "$top", tops);
    plist_dict_set_item(top, "$objects", plist_copy(objects_));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(top, &bin, &length);
    plist_free(top);
    std::string bytes(bin ? bin : "", length);
    std::free(bin);
    return bytes;
  }

 private:
  static plist_t uids(const std::vector<Uid>& members) {
    plist_t a = plist_new_array();
    for (Uid m : members) plist_array_append_item(a, plist_new_uid(m));
    return a;
  }

  plist_t objects_;
  Uid count_ = 0;
  std::map<std::string, Uid> classes_;
};

// One registry entry as the app archives it.
struct ArchivedEntry {
  std::string name{};
  std::optional<std::string> location{};
  std::vector<std::string> chain{};
  std::string properties{};                            // the body of an XML plist <dict>
  std::map<std::string, std::vector<Uid>> children{};  // plane -> entries
  std::map<std::string, std::string> names{};          // plane -> a name of that plane's own
  bool root = false;
};

std::vector<std::string> chainOf(std::initializer_list<const char*> own) {
  std::vector<std::string> chain(own.begin(), own.end());
  for (const char* c : {"IOService", "IORegistryEntry", "OSObject"}) chain.emplace_back(c);
  return chain;
}

// A small Mac: Root; its platform expert ("/" in the device tree) with a GPU and the HID system,
// which also hangs below the GPU; below the GPU a Wi-Fi card of a class no table knows; a boot ROM
// only in the device tree; a power connection only in the IOPower plane.
struct Machine {
  ArchiveWriter w;
  Uid root = 0, expert = 0, gpu = 0, hid = 0, wifi = 0, rom = 0, power = 0;
  std::map<Uid, ArchivedEntry> entries;
  Uid top = 0;

  Machine() {
    for (Uid* slot : {&root, &expert, &gpu, &hid, &wifi, &rom, &power}) *slot = w.add(plist_new_bool(0));
    entries[root] = {.name = "Root",
                     .chain = {"IORegistryEntry", "OSObject"},
                     .children = {{"IOService", {expert}}, {"IODeviceTree", {expert}}, {"IOPower", {power}}},
                     .root = true};
    entries[expert] = {.name = "MacBookPro11,1",
                       .chain = chainOf({"IOPlatformExpertDevice"}),
                       .properties =
                           "<key>model</key><data>TWFjQm9va1BybzExLDEA</data>"
                           "<key>IOPlatformSerialNumber</key><string>C02TEST0FAKE</string>",
                       .children = {{"IOService", {gpu, hid}}, {"IODeviceTree", {rom}}},
                       .names = {{"IODeviceTree", "/"}}};
    entries[gpu] = {.name = "GFX0",
                    .location = "2",
                    .chain = chainOf({"IOPCIDevice"}),
                    .properties = "<key>vendor-id</key><data>hoAAAA==</data>",
                    .children = {{"IOService", {hid, wifi}}}};
    entries[hid] = {.name = "IOHIDSystem",
                    .chain = chainOf({"IOHIDSystem"}),
                    .properties = "<key>HIDIdleTime</key><integer>42</integer>"};
    entries[wifi] = {
        .name = "ARPT",
        .location = "0",
        .chain = chainOf({"AirportBrcmNIC", "IO80211Controller", "IOEthernetController", "IONetworkController"})};
    entries[rom] = {.name = "rom",
                    .location = "0",
                    .chain = chainOf({}),
                    .properties = "<key>version</key><data>TUJQMTEuODhaAA==</data>"};
    entries[power] = {.name = "IOPowerConnection", .chain = chainOf({"IOPowerConnection"})};
  }

  void writeEntries() {
    const Uid entryClass = w.classOf({"RexRegistryEntry", "NSObject"});
    for (const auto& [slot, e] : entries) {
      plist_t d = plist_new_dict();
      plist_dict_set_item(d, "$class", plist_new_uid(entryClass));
      plist_dict_set_item(d, "name", plist_new_uid(w.text(e.name)));
      plist_dict_set_item(d, "location", plist_new_uid(e.location ? w.text(*e.location) : 0));
      std::vector<Uid> classes;
      for (const auto& c : e.chain) classes.push_back(w.text(c));
      plist_dict_set_item(d, "inheritance", plist_new_uid(w.array(classes)));
      std::string xml = "<plist version=\"1.0\"><dict>" + e.properties + "</dict></plist>";
      plist_dict_set_item(d, "properties", plist_new_data(xml.data(), xml.size()));
      std::vector<std::pair<Uid, Uid>> children;
      for (const auto& [plane, list] : e.children) children.emplace_back(w.text(plane), w.array(list));
      plist_dict_set_item(d, "childrenInPlanes", plist_new_uid(w.dictionary(children)));
      plist_dict_set_item(d, "namesInPlanes", plist_new_uid(w.texts(e.names)));
      plist_dict_set_item(d, "isRegistryRoot", plist_new_bool(e.root));
      plist_dict_set_item(d, "kernelRetainCount", plist_new_uint(7));
      w.replace(slot, d);
    }
    std::vector<Uid> all;
    for (const auto& [slot, e] : entries) all.push_back(slot);
    plist_t store = plist_new_dict();
    plist_dict_set_item(store, "$class", plist_new_uid(w.classOf({"RexDataStore", "NSObject"})));
    plist_dict_set_item(store, "registryEntries", plist_new_uid(w.array(all)));
    plist_dict_set_item(store, "hostName", plist_new_uid(w.text("test")));
    top = w.add(store);
  }

  // The archive, after `fault` (if any) has changed the written objects.
  std::string bytes(const std::function<void(Machine&)>& fault = {}) {
    writeEntries();
    if (fault) fault(*this);
    return w.binary(top);
  }

  void set(Uid object, const char* key, plist_t value) { plist_dict_set_item(w.object(object), key, value); }
};

// A binary plist of one dictionary whose value is an array of two references to one array, and so
// on `levels` deep: a few hundred bytes that libplist copies out to 2^levels leaves.
std::string sharedLevels(int levels) {
  std::string objects;
  std::vector<size_t> offsets;
  auto object = [&](std::string bytes) {
    offsets.push_back(8 + objects.size());
    objects += bytes;
  };
  const auto count = static_cast<uint8_t>(levels + 3);
  object({'\xD1', 1, 2});  // {"k": level 0}
  object("\x51k");
  for (int i = 0; i < levels; ++i) object({'\xA2', static_cast<char>(3 + i), static_cast<char>(3 + i)});
  object({'\x10', 7});
  std::string file = "bplist00" + objects;
  const size_t table = file.size();
  for (size_t offset : offsets) file += static_cast<char>(offset);
  std::string trailer(32, '\0');
  trailer[6] = 1;  // offset width
  trailer[7] = 1;  // reference width
  trailer[15] = static_cast<char>(count);
  trailer[31] = static_cast<char>(table);
  return file + trailer;
}

std::shared_ptr<const Registry> registryOf(const std::string& bytes) {
  auto r = parseIoregArchive(bytes);
  EXPECT_TRUE(r.ok()) << r.refusal().describe();
  return r.ok() ? *r : nullptr;
}

TEST(IoregArchiveTest, ReadsBothPlanesWithClassChainsPropertiesAndSeveralParents) {
  auto registry = registryOf(Machine().bytes());
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->size(), 6u) << "Root and five entries; the IOPower-only entry is left out";

  auto expert = registry->entryAtPath("IOService:/MacBookPro11,1");
  ASSERT_TRUE(expert);
  EXPECT_EQ(registry->entryAtPath("IODeviceTree:/"), expert) << "one entry in both planes";
  const RegistryEntry& e = registry->entry(*expert);
  EXPECT_EQ(e.className, "IOPlatformExpertDevice");
  EXPECT_EQ(e.name, "MacBookPro11,1") << "named as in the IOService plane";
  EXPECT_EQ(e.properties().at("model"), Value(textData("MacBookPro11,1")));
  EXPECT_EQ(e.properties().at("IOPlatformSerialNumber"), Value("C02TEST0FAKE"));

  auto wifi = registry->entryAtPath("IOService:/MacBookPro11,1/GFX0@2/ARPT@0");
  ASSERT_TRUE(wifi);
  EXPECT_TRUE(registry->conformsTo(registry->entry(*wifi).className, "IONetworkController"))
      << "the file's chain teaches a class no table knows";
  EXPECT_EQ(registry->classChain("AirportBrcmNIC").size(), 7u);

  auto gpu = registry->entryAtPath("IOService:/MacBookPro11,1/GFX0");
  auto hid = registry->entryAtPath("IOService:/MacBookPro11,1/IOHIDSystem");
  ASSERT_TRUE(gpu && hid);
  const auto& below = registry->children(*gpu, Plane::Service);
  EXPECT_NE(std::find(below.begin(), below.end(), *hid), below.end()) << "the HID system is below the GPU too";
  // The first parent is the one met first walking the plane, as in the text and plist dumps.
  EXPECT_EQ(registry->parent(*hid, Plane::Service), gpu);
  EXPECT_EQ(registry->entry(*hid).properties().at("HIDIdleTime").asNumber()->int64Value(), 42);
  EXPECT_FALSE(registry->inPlane(*hid, Plane::DeviceTree));

  auto rom = registry->entryAtPath("IODeviceTree:/rom@0");
  ASSERT_TRUE(rom);
  EXPECT_FALSE(registry->inPlane(*rom, Plane::Service));
  EXPECT_EQ(registry->entry(*rom).properties().at("version"), Value(textData("MBP11.88Z")));
}

// Every fault is refused, naming the object where reading stopped (or the plist's offset).
TEST(IoregArchiveTest, RefusesMalformedArchivesNamingTheObject) {
  struct Row {
    const char* name;
    std::function<std::pair<std::string, std::string>()> make;  // the bytes, and what the refusal says
  };
  const std::string big(64 * 1024, 'x');
  const Row rows[] = {
      {"not a keyed archive",
       [] {
         return std::pair{std::string("<plist><dict><key>a</key><true/></dict></plist>"),
                          std::string("not a keyed archive")};
       }},
      {"truncated",
       [] {
         std::string b = Machine().bytes();
         return std::pair{b.substr(0, b.size() / 2), std::string("offset")};
       }},
      {"root beyond the objects",
       [] {
         Machine m;
         m.bytes();
         return std::pair{m.w.binary(99999), std::string("$top \"root\": object 0: a reference to object 99999")};
       }},
      {"child beyond the objects",
       [] {
         Machine m;
         Uid list = 0;
         auto b = m.bytes([&](Machine& f) {
           list = f.w.array({99999});
           f.set(f.gpu, "childrenInPlanes", plist_new_uid(f.w.dictionary({{f.w.text("IOService"), list}})));
         });
         return std::pair{b, "object " + std::to_string(list) + ": a reference to object 99999, beyond"};
       }},
      {"an entry below itself",
       [] {
         Machine m;
         auto b = m.bytes([](Machine& f) {
           f.set(f.gpu, "childrenInPlanes",
                 plist_new_uid(f.w.dictionary({{f.w.text("IOService"), f.w.array({f.expert})}})));
         });
         return std::pair{b, "object " + std::to_string(m.expert) + ": an entry below itself in the IOService plane"};
       }},
      {"inheritance a text",
       [] {
         Machine m;
         Uid text = 0;
         auto b =
             m.bytes([&](Machine& f) { f.set(f.wifi, "inheritance", plist_new_uid(text = f.w.text("IOService"))); });
         return std::pair{b, "object " + std::to_string(text) + ": not an array"};
       }},
      {"a class description without its classes",
       [] {
         Machine m;
         Uid list = 0;
         auto b = m.bytes([&](Machine& f) {
           plist_t odd = plist_new_dict();
           plist_dict_set_item(odd, "$classname", plist_new_string("NSArray"));
           plist_t a = plist_new_dict();
           plist_dict_set_item(a, "NS.objects", plist_new_array());
           plist_dict_set_item(a, "$class", plist_new_uid(f.w.add(odd)));
           list = f.w.add(a);
           f.set(f.wifi, "inheritance", plist_new_uid(list));
         });
         return std::pair{b, std::string("without its $classes")};
       }},
      {"name a number",
       [] {
         Machine m;
         auto b = m.bytes([](Machine& f) { f.set(f.hid, "name", plist_new_uint(5)); });
         return std::pair{b, "object " + std::to_string(m.hid) + ": not a text"};
       }},
      {"properties a text",
       [] {
         Machine m;
         auto b = m.bytes([](Machine& f) { f.set(f.rom, "properties", plist_new_string("version")); });
         return std::pair{b, "object " + std::to_string(m.rom) + ": not bytes"};
       }},
      {"properties no plist",
       [] {
         Machine m;
         auto b = m.bytes([](Machine& f) { f.set(f.rom, "properties", plist_new_data("<plist><dict><key>", 18)); });
         return std::pair{b, "object " + std::to_string(m.rom) + ": its properties: "};
       }},
      {"properties no dictionary",
       [] {
         Machine m;
         auto b =
             m.bytes([](Machine& f) { f.set(f.rom, "properties", plist_new_data("<plist><array/></plist>", 23)); });
         return std::pair{b, "object " + std::to_string(m.rom) + ": its properties are no dictionary"};
       }},
      {"more keys than values",
       [] {
         Machine m;
         auto b = m.bytes([](Machine& f) {
           Uid children = f.w.dictionary({{f.w.text("IOService"), f.w.array({})}});
           plist_dict_set_item(f.w.object(children), "NS.objects", plist_new_array());
           f.set(f.hid, "childrenInPlanes", plist_new_uid(children));
         });
         return std::pair{b, std::string("more keys than values")};
       }},
      {"entries nested too deep",
       [] {
         Machine m;
         Uid below = m.wifi;
         for (int i = 0; i < 600; ++i) {
           Uid next = m.w.add(plist_new_bool(0));
           m.entries[next] = {.name = "level" + std::to_string(i), .chain = chainOf({})};
           m.entries[below].children["IOService"] = {next};
           below = next;
         }
         return std::pair{m.bytes(), std::string("entries nested more than 512 deep in the IOService plane")};
       }},
      {"one text copied out over and over",
       [&big] {
         Machine m;
         auto b = m.bytes([&big](Machine& f) {
           std::vector<Uid> classes(60, f.w.text(big));
           f.set(f.wifi, "inheritance", plist_new_uid(f.w.array(classes)));
         });
         return std::pair{b, std::string("expands to more than 8 times its size")};
       }},
      {"an inheritance past the class chain limit",
       [] {
         Machine m;
         auto b = m.bytes([](Machine& f) {
           std::vector<Uid> classes;
           for (int i = 0; i < 2000; ++i) classes.push_back(f.w.text("C" + std::to_string(i)));
           f.set(f.wifi, "inheritance", plist_new_uid(f.w.array(classes)));
         });
         return std::pair{b, "object " + std::to_string(m.wifi) + ": a class chain of more than 64 classes (the " +
                                 std::string(kClassChainLimitName) + ")"};
       }},
      {"one properties blob of shared objects read for every entry",
       [] {
         Machine m;
         auto b = m.bytes([](Machine& f) {
           const std::string blob = sharedLevels(17);
           for (const auto& [slot, e] : f.entries) f.set(slot, "properties", plist_new_data(blob.data(), blob.size()));
         });
         return std::pair{b, std::string("its properties: offset")};
       }},
  };
  for (const Row& row : rows) {
    auto [bytes, expected] = row.make();
    auto r = parseIoregArchive(bytes);
    ASSERT_FALSE(r.ok()) << row.name;
    EXPECT_NE(r.refusal().describe().find(expected), std::string::npos)
        << row.name << ": " << r.refusal().describe() << "\n  expected: " << expected;
  }
}

// In a snapshot folder the file, whatever its name, is the registry and wins over text dumps; the
// file given alone is a snapshot of its registry.
TEST(IoregArchiveTest, IsTheRegistryOfASnapshotFolderOrASnapshotAlone) {
  testing::TempTree folder({{"Test Mac.ioreg", Machine().bytes()},
                            {"ioreg.txt", "+-o Root  <class IORegistryEntry>\n"},
                            {"sysctl.txt", "hw.ncpu: 4\n"}});
  auto withFolder = loadSnapshot(folder.root());
  ASSERT_TRUE(withFolder.ok()) << withFolder.refusal().describe();
  EXPECT_EQ((*withFolder)->registry()->size(), 6u);
  EXPECT_TRUE((*withFolder)->kernelValues) << "the folder's other dumps load as well";

  auto alone = loadSnapshot(folder.root() / "Test Mac.ioreg");
  ASSERT_TRUE(alone.ok()) << alone.refusal().describe();
  EXPECT_EQ((*alone)->registry()->size(), 6u);
  // The kernel values the Mac answers from its registry, as its model, are those of the file alone.
  ASSERT_TRUE((*alone)->kernelValues);
  char model[32] = {};
  size_t size = sizeof model;
  EXPECT_EQ((*alone)->kernelValues->read("hw.model", model, &size), 0);
  EXPECT_STREQ(model, "MacBookPro11,1");
  EXPECT_NE((*alone)->kernelValues->read("hw.ncpu", nullptr, &size), 0) << "sysctl.txt is not the file's";

  folder.write("Other Mac.ioreg", Machine().bytes());
  auto two = loadSnapshot(folder.root());
  ASSERT_FALSE(two.ok());
  EXPECT_NE(two.refusal().describe().find("two registry explorer files, Other Mac.ioreg and Test Mac.ioreg"),
            std::string::npos)
      << two.refusal().describe();

  folder.write("Broken.ioreg", "bplist00");
  auto broken = loadSnapshot(folder.root() / "Broken.ioreg");
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.refusal().describe().find("Broken.ioreg"), std::string::npos) << broken.refusal().describe();
  EXPECT_FALSE(loadSnapshot(folder.root() / "Missing.ioreg").ok());
}

}  // namespace
}  // namespace tvx::os::snapshot
