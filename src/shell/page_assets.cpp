/*
 * Serves the compiled-in page files: paths normalize to keys, a binary search over the sorted
 * entry table finds the compressed bytes, and each look-up decodes them into a fresh buffer. CSP
 * hashes are kept per document plus a set added for every document.
 */
#include "shell/page_assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace bryl::shell {

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // Splits on both slash kinds and drops empty and "." parts: "./img\a.png" gives "/img/a.png" and
  // "" gives "/"; ".." is kept as a part.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key.empty() ? std::string("/") : key;
}

PageAssets::PageAssets(std::span<const AssetEntry> entries, std::vector<CspHash> script_hashes,
                       std::map<std::string, std::vector<CspHash>> document_hashes)
    : entries_(entries), script_hashes_(std::move(script_hashes)) {
  // Moved into a map with a transparent comparator, so hashes_for can search with a string_view
  // key.
  for (auto& [key, hashes] : document_hashes) document_hashes_.emplace(key, std::move(hashes));
}

std::optional<std::vector<std::uint8_t>> PageAssets::lookup(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.path < k; });
  if (it == entries_.end() || it->path != key) return std::nullopt;
  return brotli_decode(it->stored, it->stored_size, it->plain_size);
}

std::vector<CspHash> PageAssets::hashes_for(std::string_view html_key) const {
  std::vector<CspHash> out;
  // Document-specific hashes come first, then the shared script hashes; an unknown document gets
  // only the shared ones.
  if (auto it = document_hashes_.find(html_key); it != document_hashes_.end()) out = it->second;
  out.insert(out.end(), script_hashes_.begin(), script_hashes_.end());
  return out;
}

std::optional<std::vector<std::uint8_t>> brotli_decode(const std::uint8_t* data, std::size_t size,
                                                       std::size_t size_hint) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  // The hint only sizes the first buffer, at least 1024 bytes, which doubles whenever the decoder
  // fills it: with hint 0, 3000 output bytes grow it through 1024, 2048 and 4096 before the final
  // trim.
  std::vector<std::uint8_t> out(std::max<std::size_t>(size_hint, 1024));
  std::size_t in_left = size;
  const std::uint8_t* in = data;
  std::size_t written = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    if (written == out.size()) out.resize(out.size() * 2);
    std::size_t out_left = out.size() - written;
    std::uint8_t* next = out.data() + written;
    result = BrotliDecoderDecompressStream(state, &in_left, &in, &out_left, &next, nullptr);
    written = out.size() - out_left;
  }
  BrotliDecoderDestroyInstance(state);
  // NEEDS_MORE_INPUT here means the stream ended early; bytes after the end are a fault too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || in_left != 0) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace bryl::shell
