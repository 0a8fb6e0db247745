#pragma once
// The runner's exception classes, one per kind of failure, with fixed English messages. The
// component, its worker, the pipe reader and the buffers all raise them; none of those needs the
// component's own header for it.

#include "core/platform/Exception.h"

#include <QString>

// Misuse of the component.
class EDosCommand : public Exception {
    using Exception::Exception;
};
// The pipes to the child could not be created.
class ECreatePipeError : public Exception {
    using Exception::Exception;
};
// The child could not be started.
class ECreateProcessError : public Exception {
    using Exception::Exception;
};
// The one-second run timer could not be started or stopped.
class EProcessTimer : public Exception {
    using Exception::Exception;
};
// A failed system call reported with the system's text for its error code.
class EOSError : public Exception {
    using Exception::Exception;
};

// Name of an exception's most derived class, as the error box shows it ("ECreateProcessError").
QString exceptionClassName(const Exception& AE);
