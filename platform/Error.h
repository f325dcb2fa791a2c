#pragma once
// The one failure type of every library: a number, a description and a source trail.
#include <QString>
#include <exception>
#include <string>

namespace platform {

class Error : public std::exception {
public:
    Error(int number, QString description, QString source = {});

    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const QString& source() const noexcept { return m_source; }
    const char* what() const noexcept override { return m_what.c_str(); }

    // Puts "where(line):" in front of the source, e.g. "IMApp.Connect(123):".
    Error& prependTrail(const QString& where, int line);
    void setSource(QString source);

private:
    void refreshWhat();
    int m_number;
    QString m_description;
    QString m_source;
    std::string m_what;
};

// The trail element for a procedure: "Class.Member(" + line + "):".
QString trailElement(const QString& where, int line);

// Turns whatever was thrown into an Error; a failure that is not an Error gets
// `library` as its source (a runtime failure starts with the library's name).
Error toError(std::exception_ptr e, const QString& library);

// Generic runtime failure number used when a non-Error exception is converted.
inline constexpr int kRuntimeErrorNumber = 5;

}  // namespace platform

// Passing a failure on with the caller's trail element in front of its source:
//   try { ... } PASS_ON("IMApp.Connect")
// Failures that are not platform::Error are converted, with `library` as their source.
#define PASS_ON_LIB(where, library)                                              \
    catch (platform::Error & passOnError_) {                                     \
        passOnError_.prependTrail(QStringLiteral(where), __LINE__);              \
        throw;                                                                   \
    }                                                                            \
    catch (...) {                                                                \
        platform::Error passOnConverted_ =                                       \
            platform::toError(std::current_exception(), QStringLiteral(library)); \
        passOnConverted_.prependTrail(QStringLiteral(where), __LINE__);          \
        throw passOnConverted_;                                                  \
    }
