// The request head as the local HTTP file server reads it.
#include "FuzzInput.h"

#include "platform/HttpServerRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ExactBytes in(data, size);
    platform::HttpServerRequest request;
    if (platform::HttpServerRequest::Parse(in.bytes(), request) == platform::HttpServerRequest::ParseResult::Ok) {
        request.KeepAlive();
        request.IsHead();
        request.RequestHeader("Host");
        request.RequestHeader("Range");
        if (request.RequestBodyLength < 0) __builtin_trap();
    }
    return 0;
}
