// The one application object of the program.
#include "app/ViewerApp.h"

CViewerApp theApp;
