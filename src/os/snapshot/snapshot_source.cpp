// SPDX-License-Identifier: MIT
// Loading a snapshot folder: each file present fills one provider. The languages file has a
// small reader of its own for the one old-style property-list shape it holds, an array of
// strings; anything else is refused with the line where reading stopped.
#include "os/snapshot/snapshot_source.h"

#include <tarvex/snapshot.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "foundation/text_scan.h"
#include "foundation/utf8.h"
#include "os/bounded_file.h"
#include "os/kernel_values.h"
#include "os/process_environment.h"
#include "os/snapshot/kernel_dumps.h"
#include "os/snapshot/kernel_value_answers.h"
#include "os/snapshot/profiler_fill.h"
#include "os/snapshot/registry_dumps.h"

namespace tvx::os::snapshot {

// ---- Reading the folder's files ----------------------------------------------------------------

namespace {

// A snapshot is read from its own folder only: a link among its files that leads elsewhere
// (ioreg.txt -> /etc/passwd) would show another file's lines in the messages and reports.
FileLimits inFolder(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  return FileLimits{maxBytes, file.parent_path().empty() ? "." : file.parent_path()};
}

Result<std::optional<std::string>> readFromFolder(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  return readFileIfPresent(file, inFolder(file, maxBytes));
}

}  // namespace

Result<std::optional<std::string>> readSnapshotFile(const std::filesystem::path& file) {
  return readFromFolder(file, kMaxSnapshotFileBytes);
}

Result<std::optional<FileReader>> openSnapshotFile(const std::filesystem::path& file) {
  return openFileIfPresent(file, inFolder(file, kMaxSnapshotFileBytes));
}

Refusal cannotRead(const Refusal& fileRefusal) { return Refusal{"cannot read " + fileRefusal.describe()}; }

Result<std::optional<std::string>> readTextIfPresent(const std::filesystem::path& file) {
  auto read = readFromFolder(file, kMaxTextDumpBytes);
  if (!read.ok()) return cannotRead(read.refusal());
  return read;
}

// ---- The languages -----------------------------------------------------------------------------

namespace {

class LanguageListReader {
 public:
  explicit LanguageListReader(std::string_view text) : text_(text) {}

  Result<std::vector<std::string>> parse() {
    std::vector<std::string> languages;
    skipSpace();
    if (!take('(')) return fail("expected '(' to open the list");
    skipSpace();
    while (!atEnd() && peek() != ')') {
      auto item = peek() == '"' ? quoted() : bare();
      if (!item.ok()) return fail(item.refusal().message);
      languages.push_back(std::move(*item));
      skipSpace();
      if (take(',')) {
        skipSpace();
      } else if (peek() != ')') {
        return fail("expected ',' or ')' after an item");
      }
    }
    if (!take(')')) return fail("the list is not closed with ')'");
    skipSpace();
    if (!atEnd()) return fail("text after the closing ')'");
    return languages;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (atEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  void skipSpace() {
    while (!atEnd() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  Refusal fail(const std::string& what) const {
    auto line =
        1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(std::min(pos_, text_.size())), '\n');
    return Refusal::atLine(static_cast<size_t>(line), what);
  }

  // Letters, digits and the punctuation the format allows in unquoted strings.
  static bool isBareChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_$+/:.-").find(c) != std::string_view::npos;
  }

  Result<std::string> bare() {
    size_t start = pos_;
    while (!atEnd() && isBareChar(text_[pos_])) ++pos_;
    if (pos_ == start) return Refusal{"expected a language"};
    return std::string(text_.substr(start, pos_ - start));
  }

  Result<std::string> quoted() {
    ++pos_;  // the opening quote
    std::string out;
    while (!atEnd() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (atEnd()) break;
      char escaped = text_[pos_++];
      switch (escaped) {
        case 'n':
          out.push_back('\n');
          break;
        case 't':
          out.push_back('\t');
          break;
        case '"':
        case '\\':
          out.push_back(escaped);
          break;
        case 'U':
          if (!unicodeEscape(out)) return Refusal{"malformed \\U escape"};
          break;
        default:
          return Refusal{std::string("unknown escape \\") + escaped};
      }
    }
    if (!take('"')) return Refusal{"unterminated quoted string"};
    if (!tvx::isValidUtf8(out)) return Refusal{"a language that is not UTF-8 text"};
    return out;
  }

  // \Uhhhh: one UTF-16 unit in hexadecimal; a surrogate half alone is no character.
  bool unicodeEscape(std::string& out) {
    if (text_.size() - pos_ < 4) return false;
    const auto unit = tvx::wholeNumber<unsigned>(text_.substr(pos_, 4), 16);
    if (!unit) return false;
    pos_ += 4;
    auto encoded = tvx::encodeUtf8(std::u32string(1, static_cast<char32_t>(*unit)));
    if (!encoded) return false;
    out += *encoded;
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

Result<std::vector<std::string>> parseLanguageList(std::string_view text) { return LanguageListReader(text).parse(); }

// ---- The whole folder --------------------------------------------------------------------------

namespace {

// What the folder's System Information reports add to its registry and kernel values, each report
// filling what the dumps and the reports before it left open; nothing without reports.
std::function<bool(RegistryBuilder&)> completeFrom(const std::vector<ProfilerReport>& reports) {
  if (reports.empty()) return {};
  return [&reports](RegistryBuilder& builder) {
    bool added = false;
    for (const ProfilerReport& report : reports) added = completeRegistry(builder, report) || added;
    return added;
  };
}

std::function<void(KernelValueTable&)> completeValuesFrom(const std::vector<ProfilerReport>& reports) {
  if (reports.empty()) return {};
  return [&reports](KernelValueTable& values) {
    for (const ProfilerReport& report : reports) completeKernelValues(values, report);
  };
}

// AppleLanguages.txt, when the folder has one, holds the user's preferred languages.
Result<void> loadLanguages(const std::filesystem::path& folder, Source& source) {
  const auto path = folder / "AppleLanguages.txt";
  auto text = readTextIfPresent(path);
  if (!text.ok()) return std::move(text).refusal();
  if (!*text) return {};
  auto parsed = parseLanguageList(**text);
  if (!parsed.ok()) return cannotRead(std::move(parsed).refusal().inFile(path.string()));
  source.userDefaults = makeLanguageDefaults(*parsed);
  return {};
}

}  // namespace

Result<std::shared_ptr<Source>> loadSnapshot(const std::filesystem::path& folder, std::vector<Refusal>* warnings) {
  std::error_code ec;
  // A registry explorer file stands for a folder holding only it; the file's own reading says
  // why one that is missing or unreadable cannot serve.
  const bool archive = isRegistryArchive(folder) && !std::filesystem::is_directory(folder, ec);
  const bool report = !archive && !std::filesystem::is_directory(folder, ec) && isProfilerReportFile(folder);
  if (!archive && !report && !std::filesystem::is_directory(folder, ec))
    return Refusal{"cannot read snapshot folder " + folder.string() + ": not a readable directory"};
  // A folder that cannot be listed would otherwise read as one without any file.
  if (!archive && !report && (std::filesystem::directory_iterator(folder, ec), ec))
    return Refusal{"cannot read snapshot folder " + folder.string() + ": " + ec.message()};
  auto source = std::make_shared<Source>();
  // A snapshot may carry the database of its Mac; else this host's own serves.
  source->resourceDirs.push_back(archive || report ? folder.parent_path() : folder);
  for (auto& dir : hostResourceDirs("/", executablePath())) source->resourceDirs.push_back(std::move(dir));
  if (report) {
    // A System Information report given alone is the whole snapshot.
    // Named by the user, as a registry explorer file is below.
    const auto file = std::filesystem::weakly_canonical(folder, ec);
    auto read = loadProfilerFile(ec ? folder : file, warnings);
    if (!read.ok()) return std::move(read).refusal();
    const std::vector<ProfilerReport> reports{std::move(*read)};
    RegistryBuilder builder;
    (void)completeFrom(reports)(builder);
    auto values = std::make_shared<KernelValueTable>();
    completeValuesFrom(reports)(*values);
    source->kernelValues = std::move(values);
    source->setRegistry(std::move(builder).build());
    return source;
  }
  if (archive) {
    // Named by the user, the file may be a link to anywhere: it is read where the link leads, and
    // so lies in its own folder.
    const auto file = std::filesystem::weakly_canonical(folder, ec);
    auto registry = loadRegistryArchive(ec ? folder : file, warnings);
    if (!registry.ok()) return std::move(registry).refusal();
    auto values = std::make_shared<KernelValueTable>();
    answerFromRegistry(*values, **registry);
    if (!values->names().empty()) source->kernelValues = std::move(values);
    source->setRegistry(std::move(*registry));
    return source;
  }

  if (auto languages = loadLanguages(folder, *source); !languages.ok()) return std::move(languages).refusal();
  auto reports = loadProfilerReports(folder, warnings);
  if (!reports.ok()) return std::move(reports).refusal();
  auto registry = loadRegistryFiles(folder, warnings, completeFrom(*reports));
  if (!registry.ok()) return std::move(registry).refusal();
  if (auto dumps = loadKernelDumps(folder, *source, registry->get(), completeValuesFrom(*reports)); !dumps.ok())
    return std::move(dumps).refusal();
  // A folder without any of them is no snapshot (a mistyped path, the folder a capture was to
  // fill): as a machine without a single answer it would only print dashes.
  if (!*registry && !source->kernelValues && !source->vmStatistics && !source->userDefaults)
    return Refusal{"cannot read snapshot folder " + folder.string() +
                   ": it holds no file a snapshot is read from (ioreg.txt, ioreg.plist, devicetree.txt, "
                   "devicetree.plist, NAME.ioreg, sysctl.txt, vm_stat.txt, AppleLanguages.txt, a System Information "
                   "report)"};
  source->setRegistry(std::move(*registry));
  return source;
}

}  // namespace tvx::os::snapshot

namespace tvx {

// The public switch: the folder becomes the active source only once it has loaded whole.
bool useSnapshot(const std::string& folder, std::string* error, std::vector<std::string>* warnings,
                 SnapshotValues values) {
  std::vector<Refusal> leftOut;
  auto source = os::snapshot::loadSnapshot(folder, &leftOut);
  if (source.ok() && values == SnapshotValues::RefuseUnreadable && !leftOut.empty()) source = leftOut.front();
  if (!source.ok()) {
    if (error) *error = source.refusal().describe();
    return false;
  }
  if (warnings)
    for (const Refusal& warning : leftOut) warnings->push_back(warning.describe());
  os::setActiveSource(std::move(*source));
  return true;
}

}  // namespace tvx
