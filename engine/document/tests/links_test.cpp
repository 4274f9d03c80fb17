// Opening a document fetches nothing it links to: no request reaches a local HTTP server
// named by its images, objects, sections, templates, formulas and media, and no file of a
// folder outside the document is opened; the document still opens and paints its own
// content, the stored previews of its media included.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "common/fd.hpp"
#include "common/testing/flat_odf.hpp"
#include "common/testing/loopback.hpp"
#include "engine/document/files.hpp"
#include "engine/document/tests/lo_support.hpp"

namespace ulvo::engine::doctest {
namespace {

namespace fs = std::filesystem;

// A square PNG of one colour, written with stored (uncompressed) deflate blocks.
std::string solid_png(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto crc32 = [](std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
  };
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto chunk = [&](std::string_view type, const std::string& data) {
    std::string body = std::string(type) + data;
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc32(body));
  };
  std::string raw;
  for (int y = 0; y < size; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < size; ++x) raw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
  }
  std::uint32_t a = 1, s = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    s = (s + a) % 65521;
  }
  auto n = static_cast<std::uint16_t>(raw.size());
  std::string zlib = {'\x78', '\x01', '\x01', static_cast<char>(n & 0xFF), static_cast<char>(n >> 8),
                      static_cast<char>(~n & 0xFF), static_cast<char>((~n >> 8) & 0xFF)};
  zlib += raw + be32((s << 16) | a);
  std::string header = be32(size) + be32(size) + std::string{8, 2, 0, 0, 0};  // 8-bit RGB
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", "");
}

std::string base64(std::string_view bytes) {
  constexpr std::string_view digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

// Listens on 127.0.0.1 and records the first line of every connection (with its
// User-Agent), answering each request with `body`. A connection that sends no request head
// within a second (TLS, FTP) is recorded as such and closed.
class HttpLogger {
 public:
  explicit HttpLogger(std::string body) : body_(std::move(body)) {
    listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = ulvo::testing::loopback_address(0);
    socklen_t size = sizeof address;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listener_.get(), 64) < 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) < 0) {
      throw std::runtime_error("écoute impossible sur 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~HttpLogger() {
    stop_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  std::vector<std::string> requests() const {
    std::lock_guard guard(lock_);
    return requests_;
  }

 private:
  void run() {
    while (!stop_) {
      UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client) continue;
      std::string head = read_head(client.get());
      std::string line = head.substr(0, head.find("\r\n"));
      if (line.find(" HTTP/") == std::string::npos) line = "(connexion sans requête HTTP)";
      auto agent = head.find("\r\nUser-Agent: ");
      if (agent != std::string::npos) {
        auto from = agent + 14;
        line += " (" + head.substr(from, head.find("\r\n", from) - from) + ")";
      }
      {
        std::lock_guard guard(lock_);
        requests_.push_back(line);
      }
      if (head.find("\r\n\r\n") == std::string::npos) continue;
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
      if (!head.starts_with("HEAD ")) reply += body_;
      (void)ulvo::write_all(client.get(), reply.data(), reply.size());
    }
  }

  static std::string read_head(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) break;
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
  }

  std::string body_;
  UniqueFd listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
};

// Reports the names of the files opened in one folder while it lives.
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& folder)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!fd_ || ::inotify_add_watch(fd_.get(), folder.c_str(), IN_OPEN | IN_ACCESS) < 0)
      throw std::runtime_error("surveillance impossible de " + folder.string());
  }
  std::vector<std::string> opened() {
    alignas(inotify_event) char buffer[8192];
    while (true) {
      ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      for (char* at = buffer; at < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        std::string name = event->len ? event->name : "(le dossier)";
        if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names_;
  }

 private:
  UniqueFd fd_;
  std::vector<std::string> names_;
};

// A video object that links to `href`; with `preview`, the picture the office stores beside
// it (its first frame) is in the document.
std::string media(const std::string& href, std::string_view place,
                  std::optional<std::string_view> preview = std::nullopt) {
  std::string frame = "<draw:frame " + std::string(place) +
                      R"( svg:width="4cm" svg:height="3cm"><draw:plugin xlink:href=")" + href +
                      R"(" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad")"
                      R"( draw:mime-type="application/vnd.sun.star.media">)"
                      R"(<draw:param draw:name="Loop" draw:value="false"/></draw:plugin>)";
  if (preview)
    frame += "<draw:image><office:binary-data>" + base64(*preview) + "</office:binary-data></draw:image>";
  return frame + "</draw:frame>";
}

// The document's own setting that asks for every link to be updated when it opens.
std::string update_links_always(std::string_view mode) {
  return std::string(R"(<office:settings><config:config-item-set config:name="ooo:configuration-settings">
 <config:config-item config:name="LinkUpdateMode" config:type="short">)") +
         std::string(mode) + "</config:config-item></config:config-item-set></office:settings>\n";
}

std::string picture(const std::string& href, std::string_view place) {
  return "<draw:frame " + std::string(place) +
         R"( svg:width="5cm" svg:height="5cm"><draw:image xlink:href=")" + href +
         R"(" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>)";
}

std::string object(const std::string& href, std::string_view place) {
  return "<draw:frame " + std::string(place) +
         R"( svg:width="5cm" svg:height="3cm"><draw:object xlink:href=")" + href +
         R"(" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>)";
}

// Links of every kind a text document can hold, to the server (`web`) and to the folder
// outside (`out`, a file URL ending in "/"), each under a name of its own. The paragraph
// backgrounds name the server in every scheme the office could reach it by.
std::string linked_text(const std::string& web, const std::string& out) {
  constexpr std::string_view in_text = R"(text:anchor-type="paragraph")";
  const std::string host = web.substr(web.find("//") + 2);
  const std::string schemes[] = {"http", "https", "webdav", "webdavs", "vnd.sun.star.webdav",
                                 "vnd.sun.star.webdavs", "ftp"};
  std::string backgrounds, paragraphs;
  for (const auto& scheme : schemes) {
    backgrounds += "<style:style style:name=\"Fond-" + scheme +
                   "\" style:family=\"paragraph\"><style:paragraph-properties><style:background-image "
                   "xlink:href=\"" + scheme + "://" + host + "/fond-" + scheme +
                   ".png\" xlink:type=\"simple\" xlink:actuate=\"onLoad\" style:repeat=\"repeat\"/>"
                   "</style:paragraph-properties></style:style>\n";
    paragraphs += "<text:p text:style-name=\"Fond-" + scheme + "\">Fond lié en " + scheme + "</text:p>\n";
  }
  std::string body = update_links_always("2") + R"(<office:meta><meta:template xlink:type="simple"
 xlink:actuate="onRequest" xlink:title="Modèle" xlink:href=")" + web +
                     R"(/modele.ott" meta:date="2001-01-01T00:00:00"/></office:meta>
<office:automatic-styles>
)" + backgrounds + R"( <text:list-style style:name="Puces"><text:list-level-style-image text:level="1" xlink:href=")" +
                     web + R"(/puce.png" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad">
  <style:list-level-properties fo:width="0.5cm" fo:height="0.5cm"/></text:list-level-style-image>
 </text:list-style>
</office:automatic-styles>
<office:body><office:text>
<text:dde-connection-decls><text:dde-connection-decl office:name="Lien" office:dde-application="soffice"
 office:dde-topic=")" + out + R"(dde.fods" office:dde-item="A1" office:automatic-update="true"/>
</text:dde-connection-decls>
<text:p>Texte visible <text:dde-connection text:connection-name="Lien">7</text:dde-connection></text:p>
)" + paragraphs + R"(<text:list text:style-name="Puces"><text:list-item><text:p>Puce liée</text:p></text:list-item></text:list>
<text:p>)" + picture(web + "/image.png", in_text) + picture(out + "image.png", in_text) +
                     picture("../dehors/relative.png", in_text) + object(web + "/objet.fods", in_text) +
                     object(out + "objet.fods", in_text) +
                     R"(<draw:frame text:anchor-type="paragraph" svg:width="8cm" svg:height="4cm">
 <draw:floating-frame xlink:href=")" + web + R"(/cadre.html" xlink:type="simple" xlink:show="embed"
 xlink:actuate="onLoad" draw:frame-name="cadre"/></draw:frame></text:p>
<text:section text:name="Web"><text:section-source xlink:href=")" + web +
                     R"(/section.fodt" xlink:type="simple"/><text:p>Section en cache</text:p></text:section>
<text:section text:name="Fichier"><text:section-source xlink:href=")" + out +
                     R"(section.fodt" xlink:type="simple"/><text:p>Section en cache</text:p></text:section>
</office:text></office:body>)";
  return ulvo::testing::flat_odf("text", body);
}

std::string linked_spreadsheet(const std::string& web, const std::string& out) {
  auto formula = [](const std::string& f) {
    // No cached result: the cell is computed when it is first shown.
    return "<table:table-cell table:formula=\"of:=" + f + "\"/>";
  };
  auto row = [](const std::string& cells) { return "<table:table-row>" + cells + "</table:table-row>"; };
  std::string body = update_links_always("2") + "<office:body><office:spreadsheet>\n" +
                     R"(<table:table table:name="Feuille1"><table:shapes>)" +
                     picture(web + "/image.png", R"(svg:x="1cm" svg:y="3cm")") +
                     picture(out + "image.png", R"(svg:x="7cm" svg:y="3cm")") +
                     object(web + "/objet.fods", R"(svg:x="1cm" svg:y="9cm")") + "</table:shapes>" +
                     row(R"(<table:table-cell office:value-type="string"><text:p>Texte visible</text:p></table:table-cell>)") +
                     row(formula("WEBSERVICE(&quot;" + web + "/service&quot;)") +
                         formula("FILTERXML(WEBSERVICE(&quot;" + web + "/xml&quot;);&quot;//a&quot;)") +
                         formula("['" + out + "reference.fods'#$Feuille1.A1]") +
                         formula("['" + web + "/reference.fods'#$Feuille1.A1]") +
                         formula("DDE(&quot;soffice&quot;;&quot;" + out + "dde.fods&quot;;&quot;A1&quot;)")) +
                     row(R"(<table:table-cell><table:cell-range-source table:name="HTML_all" table:filter-name="calc_HTML_WebQuery"
 table:filter-options="" xlink:href=")" + web + R"(/plage.html" xlink:type="simple" table:last-column-spanned="2"
 table:last-row-spanned="2" table:refresh-delay="PT00H00M10S"/></table:table-cell>
<table:table-cell><table:cell-range-source table:name="Feuille1.A1:B2" table:filter-name="calc8"
 table:filter-options="" xlink:href=")" + out + R"(plage.fods" xlink:type="simple" table:last-column-spanned="2"
 table:last-row-spanned="2"/></table:table-cell>)") +
                     "</table:table>\n";
  for (auto [name, href, filter] : {std::tuple{"Web", web + "/feuille.html", "calc_HTML_WebQuery"},
                                    std::tuple{"Fichier", out + "feuille.fods", "calc8"}}) {
    body += std::string("<table:table table:name=\"") + name +
            "\"><table:table-source xlink:type=\"simple\" xlink:href=\"" + href +
            "\" table:filter-name=\"" + filter +
            "\" table:mode=\"copy-all\" table:table-name=\"Feuille1\"/>" +
            row("<table:table-cell office:value-type=\"string\"><text:p>en cache</text:p></table:table-cell>") +
            "</table:table>\n";
  }
  body += R"(<table:dde-links><table:dde-link><office:dde-source office:dde-application="soffice"
 office:dde-topic=")" + out + R"(dde.fods" office:dde-item="A1" office:automatic-update="true"/>
<table:table><table:table-column/><table:table-row><table:table-cell office:value-type="float" office:value="7"/>
</table:table-row></table:table></table:dde-link></table:dde-links>
</office:spreadsheet></office:body>)";
  return ulvo::testing::flat_odf("spreadsheet", body);
}

// A presentation or a drawing: one page with its text, linked pictures, a shape filled
// with a linked bitmap, a linked object and linked videos, one of them with its preview.
// Bitmap fills, backgrounds and bullet pictures named by a file URL, and objects linked to
// a file in drawings, slides and sheets, the office reads on opening whatever its settings
// say; here those name the server only.
std::string linked_pages(std::string_view kind, const std::string& web, const std::string& out,
                         std::string_view preview) {
  std::string body = R"(<office:styles><draw:fill-image draw:name="Remplissage" xlink:href=")" + web +
                     R"(/remplissage.png" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/>
</office:styles>
<office:automatic-styles><style:style style:name="Rempli" style:family="graphic">
 <style:graphic-properties draw:fill="bitmap" draw:fill-image-name="Remplissage"/></style:style>
</office:automatic-styles>
<office:body><office:)" + std::string(kind == "presentation" ? "presentation" : "drawing") +
                     R"(><draw:page draw:name="page1">
<draw:frame svg:x="1cm" svg:y="1cm" svg:width="20cm" svg:height="2cm"><draw:text-box>
 <text:p>Texte visible</text:p></draw:text-box></draw:frame>)" +
                     picture(web + "/image.png", R"(svg:x="1cm" svg:y="4cm")") +
                     picture(out + "image.png", R"(svg:x="7cm" svg:y="4cm")") +
                     R"(<draw:rect draw:style-name="Rempli" svg:x="13cm" svg:y="4cm" svg:width="5cm" svg:height="5cm"/>)" +
                     object(web + "/objet.fods", R"(svg:x="1cm" svg:y="11cm")") +
                     media(web + "/video.mp4", R"(svg:x="7cm" svg:y="11cm")") +
                     media(out + "video.mp4", R"(svg:x="12cm" svg:y="11cm")") +
                     media(web + "/apercu.mp4", R"(svg:x="17cm" svg:y="11cm")", preview) +
                     "</draw:page></office:" + std::string(kind == "presentation" ? "presentation" : "drawing") +
                     "></office:body>";
  return ulvo::testing::flat_odf(kind == "presentation" ? "presentation" : "graphics", body);
}

// Pixels of the linked pictures' green in a straight RGBA buffer.
std::size_t linked_pixels(std::string_view rgba) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    auto r = static_cast<unsigned char>(rgba[i]), g = static_cast<unsigned char>(rgba[i + 1]),
         b = static_cast<unsigned char>(rgba[i + 2]);
    if (r < 40 && g > 160 && b < 40) ++n;
  }
  return n;
}

// Pixels of the stored media preview's blue.
std::size_t preview_pixels(std::string_view rgba) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    auto r = static_cast<unsigned char>(rgba[i]), g = static_cast<unsigned char>(rgba[i + 1]),
         b = static_cast<unsigned char>(rgba[i + 2]);
    if (r < 40 && g < 40 && b > 160) ++n;
  }
  return n;
}

// Pixels dark enough to be text.
std::size_t dark_pixels(std::string_view rgba) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (static_cast<unsigned char>(rgba[i]) < 90 && static_cast<unsigned char>(rgba[i + 1]) < 90 &&
        static_cast<unsigned char>(rgba[i + 2]) < 90)
      ++n;
  }
  return n;
}

using DocumentLinks = LoTest;

TEST_F(DocumentLinks, OpeningFetchesNothingAndPaintsTheRest) {
  // Every linked picture and video is green; the painted document must not show it. The
  // previews a document stores for its videos are blue.
  const std::string png = solid_png(64, 0, 200, 0);
  const std::string preview = solid_png(64, 0, 0, 200);
  HttpLogger server(png);

  // The folder beside the documents' folder holds every file they name; each is real, so
  // that a read of it would succeed and show.
  fs::path outside = dir.path() / "dehors";
  fs::path inside = dir.path() / "documents";
  fs::create_directories(outside);
  fs::create_directories(inside);
  fixtures::spreadsheet(outside, "sources.fods");
  for (const char* name : {"objet.fods", "reference.fods", "plage.fods", "feuille.fods", "dde.fods"})
    fs::copy_file(outside / "sources.fods", outside / name);
  fs::remove(outside / "sources.fods");
  // The media framework takes a picture for a one-frame video.
  for (const char* name : {"image.png", "relative.png", "video.mp4"})
    fixtures::write_file(outside / name, png);
  fixtures::text_document(outside, "section.fodt");
  const std::string out = *file_url(outside.string()) + "/";
  const std::string web = server.base();
  // A codec installer the media framework could be told to start leaves a mark.
  const fs::path installer = dir.path() / "installeur", asked = dir.path() / "installeur-appelé";
  fixtures::write_file(installer, "#!/bin/sh\necho \"$@\" >> '" + asked.string() + "'\n");
  fs::permissions(installer, fs::perms::owner_all);

  struct Case {
    const char* file;
    std::string text;
    const char* type;
    bool stored_preview;
  } cases[] = {
      {"texte.fodt", linked_text(web, out), "text", false},
      {"classeur.fods", linked_spreadsheet(web, out), "spreadsheet", false},
      {"diapos.fodp", linked_pages("presentation", web, out, preview), "presentation", true},
      {"dessin.fodg", linked_pages("drawing", web, out, preview), "drawing", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fixtures::write_file(inside / c.file, c.text);
    auto engine = start_engine({.env = {{"GST_INSTALL_PLUGINS_HELPER", installer.string()}}});
    ASSERT_TRUE(engine);
    OpenWatch watch(outside);
    std::size_t before = server.requests().size();

    json loaded = load(*engine, (inside / c.file).string());
    ASSERT_EQ(error_of(loaded), "");
    EXPECT_EQ(loaded.value("type", ""), c.type);

    // The first page (an A4 page is 11906 by 16838 twips) or sheet area, painted twice:
    // pictures are fetched when first shown.
    long width = loaded.value("width", 0L), height = loaded.value("height", 0L);
    long w = std::min(width, 17000L), h = std::min(height, 17000L);
    json paint = {{"cmd", "paint"}, {"px_w", 512}, {"px_h", 512}, {"x", 0}, {"y", 0}, {"w", w}, {"h", h}};
    Message first = call(*engine, paint);
    ASSERT_EQ(error_of(first.value), "");
    Message second = call(*engine, paint);
    ASSERT_EQ(second.bytes.size(), 512u * 512u * 4u);
    EXPECT_EQ(error_of(ask(*engine, {{"cmd", "info"}})), "");

    EXPECT_EQ(linked_pixels(second.bytes), 0u) << "a linked picture is shown";
    EXPECT_GT(dark_pixels(second.bytes), 50u) << "the document's own text is not painted";
    if (c.stored_preview) EXPECT_GT(preview_pixels(second.bytes), 500u) << "a stored preview is not shown";
    auto requests = server.requests();
    EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<long>(before), requests.end()),
              std::vector<std::string>{});
    EXPECT_EQ(watch.opened(), std::vector<std::string>{});
  }
  EXPECT_FALSE(fs::exists(asked)) << fixtures::read_file(asked);
}

}  // namespace
}  // namespace ulvo::engine::doctest
