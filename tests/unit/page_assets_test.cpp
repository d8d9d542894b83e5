/*
 * Covers the embedded page assets. asset_key turns a path into a lookup key, and PageAssets maps
 * exact keys to Brotli streams that lookup decodes on every call. hashes_for returns a page's CSP
 * hashes, the page's own before the shared ones. The last test opens the built table and checks
 * that the start document names one entry script and that its hashes are the SHA-256 of every
 * served .js asset.
 */
#include "shell/page_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace bryl::shell {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> compress(const std::string& plain) {
  // The buffer gets the encoder's worst-case size plus slack; size goes in as the capacity and
  // comes back as the bytes written.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  std::size_t size = out.size();
  // Quality 5 with a 22-bit window, which is enough for these short inputs.
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

TEST(AssetKey, JoinsComponentsBehindOneLeadingSlash) {
  // Backslashes become slashes, empty and "." segments drop out, case is kept, and an empty path
  // becomes "/".
  const std::pair<std::string, std::string> cases[] = {
      {"index.html", "/index.html"},        {"/index.html", "/index.html"},
      {"\\index.html", "/index.html"},      {"assets\\index-x.js", "/assets/index-x.js"},
      {"//assets//a.css", "/assets/a.css"}, {"./assets/./a.css", "/assets/a.css"},
      {"/INDEX.HTML", "/INDEX.HTML"},       {"", "/"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key(path), key) << path;
}

TEST(PageAssets, LooksUpByExactKeyAndDecodesAfresh) {
  auto index = compress("<!doctype html>");
  auto script = compress("console.log(1)");
  // A 4004-byte text cut to half its stream ends early, so it cannot decode.
  auto broken = compress(std::string(4000, 'x') + "tail");
  broken.resize(broken.size() / 2);
  const AssetEntry entries[] = {
      {"/assets/a.js", script.data(), script.size(), 14},
      {"/broken.txt", broken.data(), broken.size(), 4004},
      {"/index.html", index.data(), index.size(), 0},  // a wrong size hint must not matter
  };
  // The second argument holds the hashes shared by every page, and the third holds the extra
  // hashes of each page.
  PageAssets assets(entries, {CspHash{CspHash::Kind::Script, "'sha256-abc'"}},
                    {{"/index.html", {CspHash{CspHash::Kind::Script, "'sha256-inline'"}}}});

  EXPECT_EQ(as_text(*assets.lookup("/index.html")), "<!doctype html>");
  EXPECT_EQ(as_text(*assets.lookup("/assets/a.js")), "console.log(1)");
  // Lookup keys are exact, with no case folding, prefix matching or fallback.
  EXPECT_FALSE(assets.lookup("/INDEX.HTML"));
  EXPECT_FALSE(assets.lookup("/index.htm"));
  EXPECT_FALSE(assets.lookup("/zzz"));
  EXPECT_FALSE(assets.lookup("/broken.txt")) << "a stream that does not decode counts as absent";
  EXPECT_EQ(assets.entries().size(), 3u);

  // The page's own hash comes before the shared one.
  std::vector<CspHash> expected = {{CspHash::Kind::Script, "'sha256-inline'"},
                                   {CspHash::Kind::Script, "'sha256-abc'"}};
  EXPECT_EQ(assets.hashes_for("/index.html"), expected);
  EXPECT_EQ(assets.hashes_for("/other.html"),
            (std::vector<CspHash>{{CspHash::Kind::Script, "'sha256-abc'"}}));
}

TEST(PageAssets, TrailingBytesAfterTheStreamAreAFault) {
  auto stream = compress("abc");
  stream.push_back(0);
  // The decode is told to expect 3 bytes, and the one extra zero byte after the complete stream
  // makes it fail.
  EXPECT_FALSE(brotli_decode(stream.data(), stream.size(), 3));
}

TEST(EmbeddedPage, HoldsTheBuiltStartDocumentScriptAndItsHash) {
  PageAssets assets = embedded_page_assets();
  auto index = assets.lookup("/index.html");
  ASSERT_TRUE(index);
  std::string html = as_text(*index);
  EXPECT_EQ(html.rfind("<!doctype html>", 0), 0u);
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos) << "no inline script";
  auto script_at = html.find("<script type=\"module\" crossorigin src=\"");
  auto style_at = html.find("<link rel=\"stylesheet\" crossorigin href=\"");
  ASSERT_NE(script_at, std::string::npos);
  ASSERT_NE(style_at, std::string::npos);
  // The module script tag comes before the stylesheet link.
  EXPECT_LT(script_at, style_at);

  // The start document names its one entry script; the chunks that script imports when a
  // screen is first opened are served too, and the document's policy allows each by its hash.
  const auto sha256_source = [](std::span<const unsigned char> bytes) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    unsigned char b64[64] = {};
    EVP_EncodeBlock(b64, digest, 32);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
  };
  int named_scripts = 0;
  std::vector<CspHash> script_hashes;
  for (const auto& entry : assets.entries()) {
    std::string path(entry.path);
    // Only paths ending in .js count; the document refers to them as ./assets/…, hence the search
    // for "." followed by the path.
    if (path.size() <= 3 || path.substr(path.size() - 3) != ".js") continue;
    if (html.find("." + path) != std::string::npos) ++named_scripts;
    auto script = assets.lookup(path);
    ASSERT_TRUE(script) << path;
    script_hashes.push_back({CspHash::Kind::Script, sha256_source(*script)});
    EXPECT_EQ(script_hashes.back().text.size(), 53u);
  }
  // Exactly one script is named by the document; every other script is a chunk served by path
  // alone.
  EXPECT_EQ(named_scripts, 1);
  // The document's hash list must equal the hashes of all scripts, in entry order.
  EXPECT_EQ(assets.hashes_for("/index.html"), script_hashes);
}

}  // namespace
}  // namespace bryl::shell
