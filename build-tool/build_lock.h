// One build at a time in a folder: a lock on ".timest/.lock", held until
// kilnmake ends, so that a second run never finds half-written objects up to date.
#ifndef KILN_BUILD_LOCK_H
#define KILN_BUILD_LOCK_H

// Takes the lock, waiting (after saying so) while another kilnmake holds it.
// False after a message when it cannot be taken or a stop signal came first.
bool lock_build_dir();

#endif
