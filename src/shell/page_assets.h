// The page's files compiled into the executable, Brotli-compressed, and their look-up by key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bryl::shell {

struct AssetEntry {
  std::string_view path;  // the key: "/" then components joined by "/"
  const std::uint8_t* stored = nullptr;
  std::size_t stored_size = 0;
  std::size_t plain_size = 0;  // a hint for the decoder's buffer, not trusted
};

struct CspHash {
  enum class Kind { Script, Style };
  Kind kind = Kind::Script;
  std::string text;  // "'sha256-...'"
  bool operator==(const CspHash&) const = default;
};

// "index.html", "/index.html" and "\\index.html" all give "/index.html".
std::string asset_key(std::string_view path);

class PageAssets {
 public:
  // `entries` must be sorted by path and outlive the value (compiled-in constants do).
  PageAssets(std::span<const AssetEntry> entries, std::vector<CspHash> script_hashes,
             std::map<std::string, std::vector<CspHash>> document_hashes);

  void startup() const {}
  // The decoded bytes of the entry under `key`; nothing when absent or when its stream is
  // broken.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }
  std::vector<CspHash> hashes_for(std::string_view html_key) const;

 private:
  std::span<const AssetEntry> entries_;
  std::vector<CspHash> script_hashes_;
  std::map<std::string, std::vector<CspHash>, std::less<>> document_hashes_;
};

// Decodes one complete Brotli stream; nothing when it is broken or truncated.
std::optional<std::vector<std::uint8_t>> brotli_decode(const std::uint8_t* data, std::size_t size,
                                                       std::size_t size_hint);

// The table of the built page; defined by the generated source of the build.
PageAssets embedded_page_assets();

}  // namespace bryl::shell
