// The signature page and the web code: the exact literals, the values' places, and
// values from the user or the server that cannot change the markup or the addresses.
#include "SignatureFixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Sabrel::GenerarHTML;
using Sabrel::SignatureValues;
using namespace Sabrel::SignatureHtml;

// The anchor that the default values produce: the host, user name and number fill both addresses,
// and nothing stands between the img tag and the closing a tag.
const QString kDefaultAnchor = QStringLiteral(
    "<a target='_blank' href='http://web.example.net/WebPanel/WebChat.asp?NombreUsuario=SabrelQw3Er5Ty7Ui9Op1"
    "&NumeroSerie=80045&LangId=1'><img src='http://web.example.net/WebPanel/MailPanel.asp?"
    "User=SabrelQw3Er5Ty7Ui9Op1&NumS=80045&LangId=1' border='0'></a>");

TEST(GenerarHTML, DefaultInstallationPage) {
    // The header lines end in CRLF, but the anchor runs straight into the closing FONT tag with no
    // line break.
    const QString expected = QStringLiteral("<html>\r\n<head></head>\r\n<body><FONT face=Arial size=2>\r\n") +
                             kDefaultAnchor + QStringLiteral("</FONT></body></html>");
    // The first argument 0 and 1 give the same full page; only 2, in these tests, gives the bare
    // code block.
    EXPECT_EQ(GenerarHTML(0, signature_tests::defaultValues()), expected);
    EXPECT_EQ(GenerarHTML(1, signature_tests::defaultValues()), expected);
}

TEST(GenerarHTML, WebsiteCode) {
    // The code block is the start marker, a blank line, the anchor, a blank line and the end
    // marker, all joined by CRLF, so the anchor is the third CRLF section;
    // HostileValuesComeOutInert relies on this.
    EXPECT_EQ(GenerarHTML(2, signature_tests::defaultValues()),
              QStringLiteral("<!--- CODE STARTS HERE --->\r\n\r\n") + kDefaultAnchor +
                  QStringLiteral("\r\n\r\n<!--- CODE ENDS HERE --->"));
}

TEST(GenerarHTML, NetworkWithItsOwnWebHostSuffixAndLinkText) {
    SignatureValues v = signature_tests::defaultValues();
    v.webHost = QStringLiteral("panel.net-two.example:8080");
    // The network number fills both NumeroSerie and NumS.
    v.networkNumber = 1234567;
    // The suffix is appended as it stands, to the image address only, after LangId=1, while the
    // link text goes between the img tag and the closing a tag.
    v.imageSuffix = QStringLiteral("&Size=2");
    v.linkText = QStringLiteral("Chat with me");
    EXPECT_EQ(GenerarHTML(2, v),
              QStringLiteral("<!--- CODE STARTS HERE --->\r\n\r\n<a target='_blank' "
                             "href='http://panel.net-two.example:8080/WebPanel/WebChat.asp?NombreUsuario="
                             "SabrelQw3Er5Ty7Ui9Op1&NumeroSerie=1234567&LangId=1'><img src='http://"
                             "panel.net-two.example:8080/WebPanel/MailPanel.asp?User=SabrelQw3Er5Ty7Ui9Op1"
                             "&NumS=1234567&LangId=1&Size=2' border='0'>Chat with me</a>\r\n\r\n"
                             "<!--- CODE ENDS HERE --->"));
}

TEST(GenerarHTML, EmptyHostUserAndNumber) {
    const QString page = GenerarHTML(0, SignatureValues{});
    EXPECT_TRUE(page.contains(QStringLiteral(
        "href='http:///WebPanel/WebChat.asp?NombreUsuario=&NumeroSerie=0&LangId=1'><img src='http:///WebPanel/"
        "MailPanel.asp?User=&NumS=0&LangId=1' border='0'></a>")))
        << page.toStdString();
}

TEST(GenerarHTML, NumberText) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{80045, "80045"}, {0, "0"},        {1234567, "1234567"}, {12345678, "1.234568E+07"},
                 {2.5f, "2.5"},    {-3, "-3"},      {1e-5f, "1E-05"}};
    // 1234567 still prints plainly, while 12345678 becomes 1.234568E+07, rounded to seven digits;
    // 1e-5 gives a two-digit exponent, 1E-05.
    for (const auto& c : cases) EXPECT_EQ(singleText(c.value), QLatin1String(c.text)) << c.text;
}

TEST(GenerarHTML, HostNames) {
    // A trailing dot and a numeric port are accepted.
    for (const char* good : {"web.example.net", "127.0.15.1", "127.0.15.1:8080", "localhost", "a-b.c9", "host."})
        EXPECT_TRUE(isHostName(QLatin1String(good))) << good;
    // Rejected are paths, user parts, spaces, quotes, a leading hyphen, a port that is not a
    // number or has six digits, angle brackets and an empty label such as "a..b".
    for (const char* bad : {"", "javascript:alert(1)//", "evil.example/path", "user@evil.example", "a b",
                            "x'onmouseover='y", "-lead.example", "host:port", "host:123456", "<b>", "a..b"})
        EXPECT_FALSE(isHostName(QLatin1String(bad))) << bad;
}

// Whatever the user name, host and link text hold, the markup keeps its four quoted
// attributes, both addresses stay http addresses with the fixed paths, and no tag or
// script comes out of the values.
TEST(GenerarHTML, HostileValuesComeOutInert) {
    const struct {
        const char* host;
        const char* user;
        const char* link;
    } cases[] = {
        {"javascript:alert(1)//", "x", ""},
        {"evil.example/'><script>alert(1)</script>", "y", ""},
        {"web.example.net", "x' onmouseover='alert(1)", ""},
        {"web.example.net", "\"><script>alert(1)</script>", "<script>alert('x')</script>"},
        {"web.example.net", "javascript:alert(1)", "<a href='javascript:alert(1)'>click</a>"},
        {"web.example.net", "a&NumeroSerie=1#", "&amp; \" ' < >"},
    };
    // A rejected host leaves the host part empty, the user name may hold only unreserved
    // characters and percent escapes, and the link text may hold no angle bracket or quote.
    static const QRegularExpression shape(QStringLiteral(
        "^<a target='_blank' href='http://(web\\.example\\.net)?/WebPanel/WebChat\\.asp\\?NombreUsuario=[A-Za-z0-9%._~-]*"
        "&NumeroSerie=80045&LangId=1'><img src='http://(web\\.example\\.net)?/WebPanel/MailPanel\\.asp\\?User="
        "[A-Za-z0-9%._~-]*&NumS=80045&LangId=1' border='0'>[^<>'\"]*</a>$"));
    for (const auto& c : cases) {
        SignatureValues v = signature_tests::defaultValues();
        v.webHost = QString::fromUtf8(c.host);
        v.userName = QString::fromUtf8(c.user);
        v.linkText = QString::fromUtf8(c.link);
        const QString code = GenerarHTML(2, v);
        const QString anchor = code.section(QStringLiteral("\r\n"), 2, 2);
        EXPECT_TRUE(shape.match(anchor).hasMatch()) << anchor.toStdString();
        // Exactly three '<' means no value added a tag of its own: any '<' in the link text must
        // come out escaped.
        EXPECT_EQ(anchor.count(QLatin1Char('<')), 3) << anchor.toStdString();  // <a, <img and </a>
    }
}

TEST(GenerarHTML, ValuesAreEncodedNotDropped) {
    // Each byte of the UTF-8 form is escaped, so é becomes %C3%A9, and a space becomes %20, not
    // '+'.
    EXPECT_EQ(urlValue(QStringLiteral("a b&c'd\"<é")), QStringLiteral("a%20b%26c%27d%22%3C%C3%A9"));
    // The single quote becomes &#39;, so the text cannot close a quoted attribute either.
    EXPECT_EQ(htmlText(QStringLiteral("<b>\"Tom\" & 'Jerry'</b>")),
              QStringLiteral("&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;"));
}

}  // namespace
