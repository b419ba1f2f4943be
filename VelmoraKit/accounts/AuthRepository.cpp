#include "VelmoraKit/accounts/AuthRepository.h"

namespace velmora {

AuthRepository& AuthRepository::shared() {
    static AuthRepository* repository = new AuthRepository(); // outlives every other singleton at exit
    return *repository;
}

} // namespace velmora
