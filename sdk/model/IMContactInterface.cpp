/*
 * Gives the abstract contact contract its single out-of-line virtual destructor.
 */
#include "IMContactInterface.h"

IMContactInterface::~IMContactInterface() = default;
