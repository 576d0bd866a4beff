#pragma once
// Repositories for tests of git through the gate.
//
//   terminal_test::signed_repository(workspace / "signed");  // git log --show-signature starts gpg there
//   terminal_test::git_commit(repository, "message");

#include <filesystem>
#include <string>

#include "engine/terminal/boundary_files.hpp"

namespace terminal_test {

// Commits what is staged in the repository, as a fixed author.
inline void git_commit(const std::filesystem::path& repository, const std::string& message) {
    boundary_run(
        {"git", "-c", "user.name=T", "-c", "user.email=t@example.invalid", "commit", "-q", "-m", message},
        repository);
}

// A repository whose last commit carries a signature, as a cloned project's
// signed commits do: git hands it to gpg (found by name) to check it.
inline void signed_repository(const std::filesystem::path& repository) {
    boundary_run({"git", "init", "-q", repository.string()}, repository.parent_path());
    boundary_write(repository / "f", "x\n");
    boundary_run({"git", "add", "f"}, repository);
    git_commit(repository, "one");
    boundary_run(
        {"sh", "-c",
         "printf 'tree %s\\nauthor T <t@x> 1700000000 +0000\\ncommitter T <t@x> 1700000000 +0000\\n"
         "gpgsig -----BEGIN PGP SIGNATURE-----\\n \\n AAAA\\n -----END PGP SIGNATURE-----\\n\\nsigned\\n' "
         "\"$(git rev-parse 'HEAD^{tree}')\" > ../commit.txt && "
         "git update-ref HEAD \"$(git hash-object -t commit -w ../commit.txt)\" && rm ../commit.txt"},
        repository);
}

}  // namespace terminal_test
