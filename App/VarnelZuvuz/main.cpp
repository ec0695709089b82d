// VarnelZuvuz: the menu bar system monitor.
#include "App/Application.h"

int main(int argc, char** argv) { return varnel::runApplication(argc, argv); }
