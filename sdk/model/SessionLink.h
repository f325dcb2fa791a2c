#pragma once
// What the object model needs from the session that owns it. The session object
// implements it; collections hold it weakly so that they never keep it alive.
class ErrorState;

class SessionLink {
public:
    virtual ~SessionLink() = default;

    // The session's last error and its setters.
    virtual ErrorState& Errors() = 0;
};
