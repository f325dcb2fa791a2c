#pragma once
// The signature's HTML: a status image of the web panel wrapped in a link to the
// panel's web chat with the user, as a mail signature page or as code for a web page.
#include <QString>

namespace Sabrel {

// What goes into the HTML, read by the caller at the moment of the call.
struct SignatureValues {
    QString webHost;          // host of the web panel, without scheme or path
    QString userName;         // the account's user name
    float networkNumber = 0;  // the settings value "Network"
    QString linkText;         // text typed into the form's link box
    QString imageSuffix;      // language text 53, appended to the image address as given
};

inline constexpr int kWebsiteCode = 2;  // the kind that asks for the code block of a web page

// The mail signature page, or the code block for a web page when `i` is 2.
QString GenerarHTML(int i, const SignatureValues& values);

// Helpers of the HTML, exposed for their tests.
namespace SignatureHtml {
// The number in its short text form: up to 7 significant digits, "80045", "1.234568E+07".
QString singleText(float value);
// True for a host name or an IPv4 address, optionally followed by ":" and a port.
bool isHostName(const QString& host);
// A value percent-encoded for a URL query (letters, digits and "-._~" stay).
QString urlValue(const QString& value);
// Text safe inside an element or a quoted attribute: & < > " ' as references.
QString htmlText(const QString& text);
}  // namespace SignatureHtml

}  // namespace Sabrel
