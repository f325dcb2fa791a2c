#pragma once
// The transport's Base64 codec (standard alphabet, "=" padding, no line breaks)
// with two line helpers. Failures other than decoding go to Types2::ReportError.
#include <QByteArray>
#include <QString>

#include <array>

namespace Pelorin {

class Encoding {
public:
    Encoding();

    // The Base64 text of Input, one byte a character. An empty input is reported.
    void EncodeB64(const QByteArray& Input, QByteArray& Output);
    // The text as bytes (UTF-8; Base64 text is plain ASCII).
    void Str2ByteArray(const QString& StringIn, QByteArray& ByteArray);
    // Input cut into lines of LineLength bytes, CR LF after every complete line.
    void Span(int LineLength, const QByteArray& Input, QByteArray& Output);
    // Never reports: Success is False for an empty input, a length that is not a
    // multiple of 4, a character code of 234 or above, or output that would not fit.
    void DecodeB64(const QByteArray& Input, QByteArray& Output, bool& Success);
    // Input with every CR LF pair removed (a lone CR or LF stays).
    void Unspan(const QByteArray& Input, QByteArray& Output);

private:
    std::array<quint8, 64> m_alphabet{};
    std::array<quint8, 256> m_decode{};  // codes 234..255 are refused before lookup
};

}  // namespace Pelorin
