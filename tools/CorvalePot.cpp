// Prints the gettext translation template (.pot) of Corvale's texts:
//   corvale-pot > po/corvale.pot
#include "CorvaleCore/runtime/Localization.h"

#include <iostream>

int main() {
    corvale::writeTranslationTemplate(std::cout);
    return std::cout ? 0 : 1;
}
