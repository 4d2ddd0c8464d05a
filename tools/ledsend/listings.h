#pragma once
// ledsend's lists: the ports (--list-ports), the models (--list-models) and a model's commands
// (--list-commands), on standard output, one item a line.
//
// How it works: the ports and models are found as the window finds them (app/ports.h,
// app/displaymodel.h); texts of the code page are written in the terminal's encoding and control
// characters in a port's name are escaped, so one item stays one line. Each returns the exit
// status: kFailed when standard output could not be written.
#include "support/ansistring.h"

namespace ledsend {

// The virtual ports folders that were not used, and why, as warnings on standard error.
void WarnAboutPortsFolder();
int ListPorts();
int ListModels();
int ListCommands(const AnsiString& model);

}  // namespace ledsend
