// SPDX-License-Identifier: MIT
// `tarvex html [-o FILE]`: the registry and the reports as one HTML page that opens anywhere, from
// a mail attachment as well as from a web server. The page is the markup, style and script of
// tools/tarvex/html (built into the tool) around one JSON document of the data:
//
//   {"planes": [{"entries": [[id, parent, name, location, class, properties, also?], ...],
//                "name": plane}],
//    "classes": {class: [class, superclass, ...]},
//    "reports": [{"ids": [id, ...], "lines": [[text, id?], ...], "title": title}],
//    "title": the platform's name}
//
// An entry's parent is the index of its first parent in the same list (-1 for Root); `also`, where
// present, lists the IDs of the children whose first parent is another entry. An entry's ID is the
// registry entry ID in hexadecimal digits: a JavaScript number holds 53 bits, and entry IDs and
// property numbers have 64. Each property value is [type, ...]: ["s", text], ["n", decimal digits],
// ["f", number], ["b", yes], ["d", hex digits, ioreg's <"text"> form where it has one], ["t",
// seconds since 1970], ["a", [values]], ["o", [[key, value], ...]]. The data are written into a
// <script type="application/json"> block, where the only text the HTML parser would act on is a
// "</" or "<!--": every "<" is written as \u003c, so no registry text ends the block. With --json
// the tool writes the same document alone.
#include <tarvex/pci.h>
#include <tarvex/registry_view.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <vector>

// Generated at build time from tools/tarvex/html, hence found on the include path.
#include <html_page_assets.h>

#include "cli.h"
#include "pci_listing.h"

namespace tarvex_cli {

namespace {

using Entry = tvx::RegistryView::Entry;

// What reaches the underlying stream is the JSON text with "<" as \u003c and DEL and the C1
// controls as \u escapes too: nlohmann::json leaves those three as they are, and the tool's text
// filter would turn DEL and C1 into \x escapes, which are no JSON.
class ScriptDataBuffer : public std::streambuf {
 public:
  explicit ScriptDataBuffer(std::ostream& out) : out_(out) {}
  // A lead byte still held back at the end is no C1 control: it is passed on as it is.
  void finish() {
    if (heldLead_) out_.put('\xc2');
    heldLead_ = false;
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) put(static_cast<unsigned char>(c));
    return out_ ? traits_type::not_eof(c) : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) put(static_cast<unsigned char>(s[i]));
    return out_ ? n : 0;
  }

 private:
  void escape(unsigned code) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "\\u%04x", code);
    out_.write(text.data(), 6);
  }
  void put(unsigned char c) {
    if (heldLead_) {
      heldLead_ = false;
      if (c >= 0x80 && c <= 0x9f) return escape(c);
      out_.put('\xc2');
    }
    if (c == 0xc2) {
      heldLead_ = true;
    } else if (c == '<' || c == 0x7f) {
      escape(c);
    } else {
      out_.put(static_cast<char>(c));
    }
  }

  std::ostream& out_;
  bool heldLead_ = false;  // a 0xc2 byte, which a C1 control in UTF-8 begins with
};

std::string hexDigits(uint64_t n) {
  std::array<char, 20> text{};
  std::snprintf(text.data(), text.size(), "%llx", static_cast<unsigned long long>(n));
  return text.data();
}

nlohmann::json typedValue(const tvx::Value& value) {
  struct Visit {
    const tvx::Value& value;
    nlohmann::json operator()(bool b) const { return {"b", b}; }
    nlohmann::json operator()(const tvx::Number& n) const {
      if (n.isFloating()) return {"f", n.doubleValue()};
      return {"n", std::to_string(n.uint64Value())};  // as ioreg writes it: unsigned
    }
    nlohmann::json operator()(const std::string& s) const { return {"s", s}; }
    nlohmann::json operator()(const tvx::Data& d) const {
      std::string hex;
      hex.reserve(d.bytes.size() * 2);
      static constexpr char kDigits[] = "0123456789abcdef";
      for (const uint8_t b : d.bytes) hex.append({kDigits[b >> 4], kDigits[b & 15]});
      std::string ioreg = tvx::registryValueText(value);
      if (ioreg.rfind("<\"", 0) == 0) return {"d", std::move(hex), std::move(ioreg)};
      return {"d", std::move(hex)};
    }
    nlohmann::json operator()(const tvx::Array& a) const {
      nlohmann::json items = nlohmann::json::array();
      for (const auto& v : a) items.push_back(typedValue(v));
      return {"a", std::move(items)};
    }
    nlohmann::json operator()(const tvx::Dictionary& d) const {
      nlohmann::json pairs = nlohmann::json::array();
      for (const auto& [key, v] : d) pairs.push_back({key, typedValue(v)});
      return {"o", std::move(pairs)};
    }
    nlohmann::json operator()(const tvx::Date& d) const { return {"t", d.secondsSince1970}; }
    nlohmann::json operator()(const tvx::ObjectRef&) const { return {"s", tvx::registryValueText(value)}; }
  };
  return std::visit(Visit{value}, value.storage());
}

struct Plane {
  std::string name;
  std::optional<tvx::RegistryView> view;
};

std::vector<Plane> planesOfThisMachine() {
  std::vector<Plane> planes;
  for (const char* name : {"IOService", "IODeviceTree"})
    if (auto view = tvx::RegistryView::current(*tvx::registryPlaneNamed(name)))
      planes.push_back({name, std::move(view)});
  return planes;
}

void writePlane(JsonStream& json, const Plane& plane, std::map<std::string, std::vector<std::string>>& classes) {
  json.beginObject();
  json.key("entries");
  json.beginArray();
  std::unordered_map<uint64_t, long> indexOf;
  long index = 0;
  for (const auto& entry : plane.view->entries()) {
    if (!json.good()) break;
    indexOf.emplace(entry.entryID(), index++);
    if (!classes.count(entry.className())) classes.emplace(entry.className(), entry.classChain());
    const auto parent = entry.parent();
    const auto at = parent ? indexOf.find(parent->entryID()) : indexOf.end();
    nlohmann::json properties = nlohmann::json::array();
    for (const auto& [key, value] : entry.properties()) properties.push_back({key, typedValue(value)});
    nlohmann::json row = {hexDigits(entry.entryID()),
                          at == indexOf.end() ? -1 : at->second,
                          entry.name(),
                          entry.location() ? nlohmann::json(*entry.location()) : nlohmann::json(nullptr),
                          entry.className(),
                          std::move(properties)};
    // The children whose first parent is another entry are listed there; here only their IDs.
    nlohmann::json others = nlohmann::json::array();
    for (const auto& child : entry.children()) {
      const auto first = child.parent();
      if (first && first->entryID() != entry.entryID()) others.push_back(hexDigits(child.entryID()));
    }
    if (!others.empty()) row.push_back(std::move(others));
    json.value(row);
  }
  json.endArray();
  json.key("name");
  json.value(plane.name);
  json.endObject();
}

// --- Reports -------------------------------------------------------------------------------------

struct PageReport {
  std::string title;
  std::vector<std::pair<std::string, std::optional<uint64_t>>> lines;
  std::vector<uint64_t> ids;  // the service entries it was read from
};

// The entries of the service plane of a class or a subclass, and where `wanted` tells, of those
// for which it answers true.
std::vector<uint64_t> serviceEntries(const std::vector<Plane>& planes, const std::string& className,
                                     const std::function<bool(const Entry&)>& wanted = nullptr) {
  std::vector<uint64_t> ids;
  if (planes.empty() || planes.front().name != "IOService") return ids;
  for (const auto& entry : planes.front().view->entries()) {
    const auto chain = entry.classChain();
    if (std::find(chain.begin(), chain.end(), className) != chain.end() && (!wanted || wanted(entry)))
      ids.push_back(entry.entryID());
  }
  return ids;
}

// A report of the overview as its text shows it: the first line its title, the others its lines.
PageReport sectionReport(const Report& section, std::vector<uint64_t> ids) {
  std::ostringstream text;
  const ReportOutput output = section.make();
  if (output.text) output.text(text);
  PageReport report{{}, {}, std::move(ids)};
  std::istringstream lines(text.str());
  for (std::string line; std::getline(lines, line);) {
    if (report.title.empty()) {
      report.title = line;
    } else {
      report.lines.emplace_back(line, std::nullopt);
    }
  }
  return report;
}

bool isTrue(const Entry& entry, const std::string& key) {
  const tvx::Value* v = tvx::lookup(&entry.properties(), key);
  return v && v->asBool() && *v->asBool();
}

std::vector<PageReport> pageReports(const std::vector<Plane>& planes) {
  PciDevices devices = pciDevice::readIDs();
  sortBySlot(devices);
  std::vector<uint64_t> deviceIDs, displayIDs;
  PageReport lines{"PCI devices", {}, {}};
  std::vector<std::optional<std::string>> paths;
  for (const auto& d : devices) {
    deviceIDs.push_back(d->entryID());
    if ((tvx::int64Of(d->pciClassCode()) >> 16) == 0x03) displayIDs.push_back(d->entryID());
    lines.lines.emplace_back(d->lspciLine(pciNames::Both), d->entryID());
    paths.push_back(devicePathText(*d));
  }
  lines.ids = deviceIDs;
  PageReport tree{"PCI tree", {}, deviceIDs};
  std::istringstream treeText(pciTree(devices, true, &paths));
  for (std::string line; std::getline(treeText, line);) tree.lines.emplace_back(line, std::nullopt);
  if (displayIDs.empty()) displayIDs = serviceEntries(planes, "IOAccelerator");
  auto primary =
      serviceEntries(planes, "IOEthernetInterface", [](const Entry& e) { return isTrue(e, "IOPrimaryInterface"); });
  if (primary.empty()) primary = serviceEntries(planes, "IOEthernetInterface");
  const auto platform = serviceEntries(planes, "IOPlatformExpertDevice");
  return {sectionReport(platformSection(), platform),
          sectionReport(machineSection(), platform),
          sectionReport(cpuSection(), {}),
          sectionReport(ramSection(), {}),
          sectionReport(gpuSection(), displayIDs),
          std::move(lines),
          std::move(tree),
          sectionReport(batterySection(), serviceEntries(planes, "IOPMPowerSource")),
          sectionReport(macSection(), primary)};
}

nlohmann::json reportJson(const PageReport& report) {
  nlohmann::json ids = nlohmann::json::array();
  for (const uint64_t id : report.ids) ids.push_back(hexDigits(id));
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& [text, id] : report.lines)
    lines.push_back(id ? nlohmann::json{text, hexDigits(*id)} : nlohmann::json{text});
  return {{"ids", std::move(ids)}, {"lines", std::move(lines)}, {"title", report.title}};
}

std::string pageTitle(const std::vector<Plane>& planes) {
  if (planes.empty()) return "this machine";
  const auto top = planes.front().view->root().children();
  return top.empty() ? "this machine" : top.front().name();
}

// The data document, its members in the order the page reads them: the class chains are known
// once the planes are written.
void writeData(JsonStream& json) {
  const auto planes = planesOfThisMachine();
  std::map<std::string, std::vector<std::string>> classes;
  json.beginObject();
  json.key("planes");
  json.beginArray();
  for (const auto& plane : planes) writePlane(json, plane, classes);
  json.endArray();
  json.key("classes");
  json.value(classes);
  json.key("reports");
  json.beginArray();
  for (const auto& report : pageReports(planes)) json.value(reportJson(report));
  json.endArray();
  json.key("title");
  json.value(pageTitle(planes));
  json.endObject();
}

// The page as HTML: the parts built into the tool with the data on one line between them.
void writePage(std::ostream& out) {
  out << kHtmlPageBeforeData;
  ScriptDataBuffer escaped(out);
  std::ostream data(&escaped);
  JsonStream json(data, -1);
  writeData(json);
  escaped.finish();
  out << kHtmlPageAfterData;
}

}  // namespace

Command addHtmlCommand(CLI::App& app) {
  CLI::App* html = app.add_subcommand(
      "html", "The registry's planes and the reports as one HTML page that makes no request, to open in a browser");
  auto output = std::make_shared<std::string>();
  html->add_option("-o,--output", *output, "Write the page to this file instead of standard output")->type_name("FILE");
  Command command{html, {{"html", [] {
                            return viewedReport([](JsonStream& json) { writeData(json); },
                                                [](std::ostream& text) { writePage(text); });
                          }}}};
  command.outputFile = output;
  return command;
}

}  // namespace tarvex_cli
