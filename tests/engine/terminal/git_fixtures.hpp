#pragma once
// Repositories for tests of git through the gate.
//
//   terminal_test::signed_repository(workspace / "signed");  // git log --show-signature starts gpg there
//   terminal_test::git_commit(repository, "message");
//   terminal_test::committed_repository(home / "source", {{"f", "x\n"}}, "one");

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/terminal/boundary_files.hpp"

namespace terminal_test {

// Commits what is staged in the repository, as a fixed author.
inline void git_commit(const std::filesystem::path& repository, const std::string& message) {
    boundary_run(
        {"git", "-c", "user.name=T", "-c", "user.email=t@example.invalid", "commit", "-q", "-m", message},
        repository);
}

// A new repository at `repository` (its parent folder exists) with one commit
// of `files`, each a name in it and its content.
inline void committed_repository(const std::filesystem::path& repository,
                                 const std::map<std::string, std::string>& files, const std::string& message) {
    boundary_run({"git", "init", "-q", repository.string()}, repository.parent_path());
    std::vector<std::string> add{"git", "add"};
    for (const auto& [name, content] : files) {
        boundary_write(repository / name, content);
        add.push_back(name);
    }
    boundary_run(add, repository);
    git_commit(repository, message);
}

// A repository whose last commit carries a signature, as a cloned project's
// signed commits do: git hands it to gpg (found by name) to check it.
inline void signed_repository(const std::filesystem::path& repository) {
    committed_repository(repository, {{"f", "x\n"}}, "one");
    boundary_run(
        {"sh", "-c",
         "printf 'tree %s\\nauthor T <t@x> 1700000000 +0000\\ncommitter T <t@x> 1700000000 +0000\\n"
         "gpgsig -----BEGIN PGP SIGNATURE-----\\n \\n AAAA\\n -----END PGP SIGNATURE-----\\n\\nsigned\\n' "
         "\"$(git rev-parse 'HEAD^{tree}')\" > ../commit.txt && "
         "git update-ref HEAD \"$(git hash-object -t commit -w ../commit.txt)\" && rm ../commit.txt"},
        repository);
}

}  // namespace terminal_test
