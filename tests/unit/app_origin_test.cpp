/*
 * Tests how the app origin answers page requests from a table of Brotli-compressed assets. The
 * fixture compresses a known body for each of six paths, and answer_app_request must return that
 * body decompressed together with a content type. Paths that match no asset must fall back to a
 * matching .html file, a folder's index.html or the start document. The embedded asset table is
 * checked as well.
 */
#include "shell/app_origin.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>

namespace bryl::shell {
namespace {

struct StoredAsset {
  std::string path;
  std::vector<std::uint8_t> stored;
};

std::vector<std::uint8_t> compress(const std::string& plain) {
  // The buffer is sized to the encoder's worst case plus slack, then shrunk to the size actually
  // written.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  std::size_t size = out.size();
  // The first two arguments are Brotli's quality level and window bits.
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data());
  out.resize(size);
  return out;
}

class AppOriginTest : public ::testing::Test {
 protected:
  AppOriginTest() {
    // Sorted by path, as the generator emits them.
    for (const char* path : {"/assets/app.css", "/assets/app.js", "/docs.html", "/guide/index.html",
                             "/icon.svg", "/index.html"}) {
      stored_.push_back({path, compress(std::string("body of ") + path)});
    }
    // The entries point into the buffers in stored_, so stored_ is filled completely first and
    // must not grow later: a reallocation would leave every entry dangling.
    for (const auto& s : stored_) entries_.push_back({s.path, s.stored.data(), s.stored.size(), 0});
  }
  PageAssets assets() const { return PageAssets(entries_, {}, {}); }

  std::vector<StoredAsset> stored_;
  std::vector<AssetEntry> entries_;
};

TEST_F(AppOriginTest, AnswersEachPathWithItsAssetOrAFallback) {
  struct Case {
    std::string request;
    std::string found;
    std::string content_type;
  };
  // Percent escapes are decoded, matching ignores case, "/.." is clipped to the root, and bytes
  // that decode to no valid path fall back to the start document.
  const Case cases[] = {
      {"/", "index.html", "text/html"},
      {"", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"/index%2Ehtml", "index.html", "text/html"},
      {"/assets/app.js", "assets/app.js", "text/javascript"},
      {"/assets/app.css", "assets/app.css", "text/css"},
      {"/icon.svg", "icon.svg", "image/svg+xml"},
      {"/INDEX.HTML", "index.html", "text/html"},
      {"/settings", "index.html", "text/html"},
      {"/docs", "docs.html", "text/html"},
      {"/guide", "guide/index.html", "text/html"},
      {"/guide/", "guide/index.html", "text/html"},
      {"/assets/", "index.html", "text/html"},
      {"/assets%5Capp.js", "assets\\app.js", "text/javascript"},
      {"/%FF%FE", "index.html", "text/html"},
      {"/../index.html", "index.html", "text/html"},
  };
  auto page = assets();
  for (const auto& c : cases) {
    auto answer = answer_app_request(page, c.request);
    ASSERT_TRUE(answer) << c.request;
    EXPECT_EQ(answer->found_path, c.found) << c.request;
    EXPECT_EQ(answer->content_type, c.content_type) << c.request;
    EXPECT_FALSE(answer->csp_header) << c.request;
    // Each body is "body of " plus the stored path, so asset_key must turn found_path back into
    // that path, for example "guide/index.html" into "/guide/index.html".
    std::string expected_body = "body of " + asset_key(c.found);
    EXPECT_EQ(std::string(answer->body.begin(), answer->body.end()), expected_body) << c.request;
  }
}

TEST_F(AppOriginTest, FailsOnlyWhenEvenTheStartDocumentIsAbsent) {
  // Because the list is sorted by path, dropping the last entry removes "/index.html".
  std::vector<AssetEntry> no_index(entries_.begin(), entries_.end() - 1);
  PageAssets page(no_index, {}, {});
  auto answer = answer_app_request(page, "/settings");
  ASSERT_FALSE(answer);
  // The error names the request without its leading slash, while "/docs" still resolves through
  // docs.html and needs no start document.
  EXPECT_EQ(answer.error().display(), "asset not found: settings");
  EXPECT_TRUE(answer_app_request(page, "/docs"));
}

TEST(EmbeddedAppOrigin, ServesTheStartDocumentExactlyAsStored) {
  PageAssets page = embedded_page_assets();
  auto root = answer_app_request(page, "/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->content_type, "text/html");
  // The root answer's body must equal, byte for byte, what lookup returns for "/index.html".
  EXPECT_EQ(root->body, *page.lookup("/index.html"));
}

}  // namespace
}  // namespace bryl::shell
