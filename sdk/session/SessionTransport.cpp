/*
 * Gives the abstract transport its out-of-line destructor, defaulted here.
 */
#include "SessionTransport.h"

SessionTransport::~SessionTransport() = default;
