#include "Velmora/shell/Launch.h"

int main(int argc, char** argv) {
    return velmora::app::launch(argc, argv);
}
