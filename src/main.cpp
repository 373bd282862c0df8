/*
 * Hands the arguments to runApplication, whose result becomes the exit status.
 */
#include "window/application.h"

int main(int argc, char *argv[])
{
    return batchconv::runApplication(argc, argv);
}
