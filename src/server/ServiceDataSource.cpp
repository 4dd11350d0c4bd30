/*
 * Gives the abstract data-source interface its out-of-line virtual destructor.
 */
#include "server/ServiceDataSource.h"

namespace tavrin {

ServiceDataSource::~ServiceDataSource() = default;

} // namespace tavrin
