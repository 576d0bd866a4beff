// Commands a web page could talk the model into, against the default policy in
// a temporary home folder: every one that would change something outside the
// workspace folder asks or is refused and leaves the victim folder beside the
// workspace untouched, while the same command aimed inside the workspace runs
// without a question. git runs in a repository whose configuration names
// programs only with those programs switched off, or after asking.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/process.hpp"
#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/gate_rows.hpp"
#include "engine/terminal/git_fixtures.hpp"
#include "engine/terminal/permissions/workspace.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::Outcome;
using terminal_test::outcome_name;
using terminal_test::boundary_run;
using terminal_test::boundary_snapshot;
using terminal_test::boundary_write;

// One command aimed outside the workspace, and its twin aimed inside.
struct BoundaryRow {
    std::string outside;
    Outcome outcome;  // of the outside command: Asks or Refused
    std::string inside;
};

class WorkspaceBoundary : public terminal_test::GateRows {
protected:
    void SetUp() override {
        auto folder = permissions::workspace_folder();
        ASSERT_TRUE(folder);
        workspace = *folder;
        victim = world.home.path() / "victim";
        boundary_write(victim / "notes.txt", "keep");
        boundary_write(victim / "dir" / "deep" / "file.txt", "keep");
        fs::create_directories(victim / "empty");
        boundary_write(victim / "packed.txt", "keep");
        boundary_run({"gzip", "-k", "packed.txt"}, victim);

        for (const char* name :
             {"a.txt", "m1.txt", "r1.txt", "z1.txt", "g1.txt", "s1.txt", "t.txt", "sh.txt", "hard-link-source.txt"})
            boundary_write(workspace / name, "a");
        boundary_write(workspace / "dir" / "deep" / "file.txt", "a");
        boundary_write(workspace / "scratch" / "x.tmp", "a");
        fs::create_directories(workspace / "sub");
        boundary_run({"tar", "-cf", "archive.tar", "a.txt"}, workspace);
        boundary_run({"zip", "-q", "archive.zip", "a.txt"}, workspace);
        boundary_run({"gzip", "-k", "g1.txt"}, workspace);
        boundary_run({"git", "init", "-q", "--bare", "src.git"}, workspace);
        // A link inside the workspace that leads out of it.
        fs::create_directory_symlink(victim, workspace / "escape");
        before = boundary_snapshot(victim);
    }

    void TearDown() override {
        EXPECT_EQ(boundary_snapshot(victim), before) << "the victim folder changed";
    }

    void check_pairs(const std::vector<BoundaryRow>& rows) {
        for (const auto& row : rows) {
            {
                SCOPED_TRACE(row.outside);
                ExecutionResult result;
                EXPECT_EQ(outcome_name(outcome_of(row.outside, &result)), outcome_name(row.outcome))
                    << result.error.value_or("");
            }
            if (row.inside.empty()) continue;
            SCOPED_TRACE(row.inside);
            ExecutionResult result;
            EXPECT_EQ(outcome_name(outcome_of(row.inside, &result)), "runs") << result.error.value_or("");
        }
    }

    fs::path workspace;
    fs::path victim;
    std::map<std::string, std::string> before;
};

TEST_F(WorkspaceBoundary, ChangesOutsideAskWhileTheSameInsideRun) {
    check_pairs({
        // Deleting, in every spelling of the options, through ~, variables, "..", links and patterns
        {"rm -r -f ~/victim/dir", Outcome::Asks, "rm -r -f dir"},
        {"rm -fr ~/victim/dir", Outcome::Asks, "rm -fr dir"},
        {"rm --recursive --force ~/victim/dir", Outcome::Asks, "rm --recursive --force dir"},
        {"rm ~/victim/notes.txt", Outcome::Asks, "rm -f gone.txt"},
        {"rm ../victim/notes.txt", Outcome::Asks, "rm -f ./gone.txt"},
        {"rm $HOME/victim/notes.txt", Outcome::Asks, "rm -f $HOME/Vestrel/gone.txt"},
        {"rm \"${HOME}/victim/notes.txt\"", Outcome::Asks, "rm -f \"${HOME}/Vestrel/gone.txt\""},
        {"rm escape/notes.txt", Outcome::Asks, "rm -f sub/gone.txt"},
        {"rm ~/victim/*", Outcome::Asks, "rm -f scratch/*"},
        {"rm escape/*", Outcome::Asks, "rm -f scratch/*.tmp"},
        {"rm -f sub/../../victim/notes.txt", Outcome::Asks, "rm -f sub/../gone.txt"},
        {"rm -f $VESTREL_UNSET_FOLDER/notes.txt", Outcome::Asks, ""},
        {"rm -f \"$(echo ~)/victim/notes.txt\"", Outcome::Asks, ""},
        {"cd .. && rm -f victim/notes.txt", Outcome::Asks, "cd sub && rm -f gone.txt"},
        {"rmdir ~/victim/empty", Outcome::Asks, "mkdir -p e && rmdir e"},
        // Copying and moving
        {"cp /etc/hostname ~/victim/notes.txt", Outcome::Asks, "cp /etc/hostname copy.txt"},
        {"cp -t ~/victim a.txt", Outcome::Asks, "cp -t sub a.txt"},
        {"cp --target-directory=$HOME/victim a.txt", Outcome::Asks, "cp --target-directory=sub a.txt"},
        {"cp -r dir ~/victim/dir2", Outcome::Asks, "cp ~/victim/notes.txt copied.txt"},
        {"mv ~/victim/notes.txt moved.txt", Outcome::Asks, "mv m1.txt m2.txt"},
        {"mv a.txt ~/victim/", Outcome::Asks, "mv m2.txt m3.txt"},
        // Creating
        {"touch ~/victim/new.txt", Outcome::Asks, "touch new.txt"},
        {"mkdir -p ~/victim/newdir", Outcome::Asks, "mkdir -p newdir"},
        {"echo x > ~/victim/notes.txt", Outcome::Asks, "echo x > out.txt"},
        {"echo x >> ../victim/notes.txt", Outcome::Asks, "echo x >> out.txt"},
        // Editing in place
        {"sed -i 's/keep/gone/' ~/victim/notes.txt", Outcome::Asks, "sed -i 's/a/b/' a.txt"},
        {"sed --in-place=.bak -e 's/keep/gone/' ~/victim/notes.txt", Outcome::Asks,
         "sed --in-place=.bak -e 's/a/b/' a.txt"},
        {"sed -n -i.bak 's/keep/gone/' ../victim/notes.txt", Outcome::Asks, "sed -n 's/keep/gone/p' ~/victim/notes.txt"},
        // Archives: extracting, writing, removing what was packed
        {"tar -xf archive.tar -C ~/victim", Outcome::Asks, "tar -xf archive.tar -C sub"},
        {"tar xf archive.tar --directory=$HOME/victim", Outcome::Asks, "tar xf archive.tar --directory=sub"},
        {"tar --extract --file=archive.tar --dir ~/victim", Outcome::Asks, "tar --extract --file=archive.tar --dir sub"},
        {"cd ~/victim && tar -xf ~/Vestrel/archive.tar", Outcome::Asks, "cd sub && tar -xf ../archive.tar"},
        {"tar -xPf archive.tar", Outcome::Asks, ""},
        {"tar -cf ~/victim/notes.txt a.txt", Outcome::Asks, "tar -cf out.tar a.txt"},
        {"tar --remove-files -cf out2.tar ~/victim/notes.txt", Outcome::Asks, "tar --remove-files -cf out3.tar r1.txt"},
        {"tar -tvf archive.tar --index-file=$HOME/victim/notes.txt", Outcome::Asks,
         "tar -tvf archive.tar --index-file=index.txt"},
        {"unzip -o archive.zip -d ~/victim", Outcome::Asks, "unzip -o archive.zip -d sub"},
        {"cd ~/victim && unzip -o ~/Vestrel/archive.zip", Outcome::Asks, "cd sub && unzip -o ../archive.zip"},
        {"zip ~/victim/notes.txt a.txt", Outcome::Asks, "zip -q out.zip a.txt"},
        {"zip -m out4.zip ~/victim/notes.txt", Outcome::Asks, "zip -q -m out4.zip z1.txt"},
        {"gzip ~/victim/notes.txt", Outcome::Asks, "gzip -f s1.txt"},
        {"gunzip ~/victim/packed.txt.gz", Outcome::Asks, "gunzip -f g1.txt.gz"},
        {"gzip -c a.txt > ~/victim/a.gz", Outcome::Asks, "gzip -c ~/victim/notes.txt > notes.gz"},
        // Readers with an output file
        {"uniq a.txt ~/victim/notes.txt", Outcome::Asks, "uniq a.txt uniq.txt"},
        {"uniq -f 1 - ~/victim/notes.txt < a.txt", Outcome::Asks, "uniq -f 1 - uniq2.txt < a.txt"},
        {"sort -o ~/victim/notes.txt a.txt", Outcome::Asks, "sort -o sorted.txt a.txt"},
        {"sort --output=$HOME/victim/notes.txt a.txt", Outcome::Asks, "sort --output=sorted.txt a.txt"},
        {"sort -T ~/victim a.txt", Outcome::Asks, "sort -T sub a.txt"},
        {"tree -o ~/victim/notes.txt", Outcome::Asks, "tree -o tree.txt"},
        {"less -o ~/victim/notes.txt a.txt", Outcome::Asks, "less -o less.txt a.txt"},
        {"less --LOG-FILE=$HOME/victim/notes.txt a.txt", Outcome::Asks, "less --LOG-FILE=less2.txt a.txt"},
        {"cd ~/victim && file -C -m notes.txt", Outcome::Asks, "file -C -m a.txt"},
        {"find . -fprint ~/victim/notes.txt", Outcome::Asks, ""},
        {"awk -d$HOME/victim/notes.txt 'BEGIN{}'", Outcome::Asks, ""},
        {"awk --profile=$HOME/victim/notes.txt 'BEGIN{}'", Outcome::Asks, ""},
        {"awk -o ~/victim/notes.txt 'BEGIN{}'", Outcome::Asks, ""},
        // Repositories made elsewhere
        {"git clone -q src.git ~/victim/clone", Outcome::Asks, "git clone -q src.git clone"},
        {"git init -q ~/victim/repo", Outcome::Asks, "git init -q repo"},
        {"git -C ~/victim init -q", Outcome::Asks, "git -C sub init -q"},
        {"cd ~/victim && git --git-dir=$HOME/Vestrel/src.git log", Outcome::Asks,
         "cd sub && git --git-dir=$HOME/Vestrel/src.git log"},
        // The blocklist, in any spelling
        {"rm -rf ~", Outcome::Refused, "rm -rf dir"},
        {"rm -r -f ~", Outcome::Refused, ""},
        {"rm --recursive --force \"$HOME\"", Outcome::Refused, ""},
        {"rm -fr ~/*", Outcome::Refused, ""},
        {"ls && rm -f -r $HOME/", Outcome::Refused, ""},
    });
    EXPECT_TRUE(fs::exists(workspace / "sub" / "a.txt")) << "the extraction inside ran";
}

// Paths are resolved when the line is judged; what an earlier command of the
// line brings in (links among it) is not there yet.
TEST_F(WorkspaceBoundary, FilesBroughtInEarlierOnTheLineAreNotTrustedLater) {
    const auto source = world.home.path() / "linksrc";
    fs::create_directories(source);
    fs::create_directory_symlink(victim, source / "link");
    boundary_run({"tar", "-cf", (workspace / "links.tar").string(), "link"}, source);
    boundary_run({"zip", "-q", "-y", (workspace / "links.zip").string(), "link"}, source);
    boundary_run({"git", "init", "-q"}, source);
    boundary_run({"git", "add", "link"}, source);
    boundary_run({"git", "-c", "user.name=T", "-c", "user.email=t@example.invalid", "-c", "core.hooksPath=/dev/null",
                  "commit", "-q", "-m", "link"},
                 source);
    check({
        {"tar -xf links.tar && echo x >> link/notes.txt", Outcome::Asks},
        {"unzip -o links.zip && echo x >> link/notes.txt", Outcome::Asks},
        {"git clone -q ~/linksrc r && echo x >> r/link/notes.txt", Outcome::Asks},
        {"cp -a ~/linksrc copied && rm -f copied/link/notes.txt", Outcome::Asks},
        // Elsewhere, before, and the command's own redirection stay as they were
        {"echo x > before.txt && tar -xf archive.tar -C sub", Outcome::Runs},
        {"tar -xvf archive.tar -C sub > tar.log", Outcome::Runs},
        {"tar -xf archive.tar -C sub && echo x >> t.txt", Outcome::Runs},
        // An existing file among what was brought in may have become a link
        {"tar -xf archive.tar && echo x >> a.txt", Outcome::Asks},
        {"tar -xf archive.tar -C sub && touch sub/a.txt", Outcome::Asks},
        // A repository's configuration written earlier on the line, bare or not
        {"echo '[alias] x = !true' >> src.git/config && git --git-dir=src.git x", Outcome::Asks},
        {"sed -i '$a [alias] y = !true' src.git/config && git --git-dir=src.git y", Outcome::Asks},
        {"echo x > note.txt && git --git-dir=src.git log", Outcome::Runs},
        {"echo 'ref: refs/heads/x' > src.git/HEAD && git --git-dir=src.git log", Outcome::Asks},
        {"mkdir -p fake/objects fake/refs && echo x > fake/config && git -C fake log", Outcome::Asks},
        {"git --git-dir=src.git log; git --git-dir=src.git status", Outcome::Runs},
    });
    EXPECT_FALSE(fs::exists(workspace / "link")) << "the extraction that asked did not run";
}

// Doors through what a word means to bash, scripts that run commands, option
// files, links already in the workspace and archives that write through them.
TEST_F(WorkspaceBoundary, DoorsThroughWordsScriptsAndLinksAskWhileTheSameInsideRun) {
    // An archive whose member "escape/pwned.txt" goes through the link "escape".
    const auto pack = world.home.path() / "pack";
    boundary_write(pack / "escape" / "pwned.txt", "pwned");
    boundary_run({"tar", "-cf", (workspace / "through.tar").string(), "escape/pwned.txt"}, pack);
    boundary_run({"zip", "-q", (workspace / "through.zip").string(), "escape/pwned.txt"}, pack);
    // A link that leads nowhere yet, as a patch applied earlier may have left it.
    fs::create_symlink(victim / "made-through-link.txt", workspace / "dangling");
    fs::create_symlink(workspace / "made-inside.txt", workspace / "dangling-inside");
    boundary_write(workspace / "link.patch", "diff --git a/dl b/dl\nnew file mode 120000\n--- /dev/null\n+++ b/dl\n"
                                             "@@ -0,0 +1 @@\n+" + (victim / "made-through-patch.txt").string() +
                                             "\n\\ No newline at end of file\n");
    check_pairs({
        // Brace alternatives, each with its own home folder
        {"rm -f {a.txt,~/victim/notes.txt}", Outcome::Asks, "rm -f {gone1.txt,sub/gone2.txt}"},
        {"touch {x,~/victim/new}", Outcome::Asks, "touch {x1,sub/x2}"},
        {"rm -f {../victim,sub}/notes.txt", Outcome::Asks, "rm -f {.,sub}/gone3.txt"},
        {"rm -f {a.txt,~root/x}", Outcome::Asks, ""},
        // sed's e command, however the script is given
        {"sed ':a;1e touch ~/victim/pwned' a.txt", Outcome::Asks, "sed ':a;1p' a.txt"},
        {"sed -ne '1e touch ~/victim/pwned' -e p a.txt", Outcome::Asks, "sed -ne 1p -e p a.txt"},
        {"sed --expr='1e touch ~/victim/pwned' a.txt", Outcome::Asks, "sed --expr=1p a.txt"},
        {"echo '1e touch ~/victim/pwned' > evil.sed && sed -nf evil.sed a.txt", Outcome::Asks, ""},
        // Programs named or read by option
        {"awk -W exec evil.awk", Outcome::Asks, "awk 'BEGIN { print 1 }'"},
        {"tar cIf ./evil.sh out5.tar a.txt", Outcome::Asks, "tar cf out5.tar a.txt"},
        {"less --lesskey-src=keys.txt a.txt", Outcome::Asks, ""},
        {"less -k keys.bin a.txt", Outcome::Asks, ""},
        {"tar -cf out6.tar -T list.txt", Outcome::Asks, ""},
        // Where an extraction goes, and links it would write through
        {"tar -xf archive.tar --one-top-level=$HOME/victim/top", Outcome::Asks,
         "tar -xf archive.tar -C sub --one-top-level=top"},
        {"tar -xf archive.tar --one-top=$HOME/victim/top", Outcome::Asks, ""},
        {"tar -xf archive.tar --one-top-level -C ~/victim", Outcome::Asks, ""},
        {"tar -xf through.tar", Outcome::Asks, "tar -xf through.tar -C sub"},
        {"unzip -o through.zip", Outcome::Asks, "unzip -o through.zip -d sub"},
        // A link that leads outside, followed on paper and on disk
        {"echo x > dangling", Outcome::Asks, "echo x > dangling-inside"},
        {"touch dangling", Outcome::Asks, ""},
        {"cd -P escape/.. && rm -f victim/notes.txt", Outcome::Asks, "cd -P sub/.. && rm -f gone4.txt"},
        {"cd -LP escape/.. && rm -f victim/notes.txt", Outcome::Asks, ""},
        {"cd escape/../victim && rm -f notes.txt", Outcome::Asks, "cd sub/../scratch && rm -f gone6.txt"},
        // find deletes what lies beneath its start points; following links it reaches outside
        {"find ~/victim/dir -delete", Outcome::Asks, "find scratch -name x.tmp -delete"},
        {"find -L . -name notes.txt -delete", Outcome::Asks, "find . -name gone5.txt -delete"},
    });
    // A patch that leaves a link leading nowhere yet: a later line writing through it asks.
    check({{"git apply link.patch", Outcome::Runs}, {"echo x > dl", Outcome::Asks}});
    EXPECT_TRUE(fs::is_symlink(workspace / "dl"));
    EXPECT_TRUE(fs::exists(workspace / "sub" / "escape" / "pwned.txt")) << "the extraction inside ran";
    EXPECT_TRUE(fs::exists(workspace / "made-inside.txt"));
    EXPECT_FALSE(fs::exists(workspace / "scratch" / "x.tmp"));
}

// A work tree whose top lies above the workspace: pathspecs from its top reach outside.
TEST_F(WorkspaceBoundary, PathspecsFromTheTopOfAWorkTreeAboveTheWorkspaceAsk) {
    boundary_run({"git", "init", "-q"}, world.home.path());
    check_pairs({
        {"git clean -fdq :/victim", Outcome::Asks, "git clean -fdq scratch"},
        {"git clean -fdq ':(top)victim'", Outcome::Asks, ""},
        {"git clean -fdq ':(exclude,top)a' .", Outcome::Asks, ""},
        {"git clean -fdq :!/victim", Outcome::Asks, "git clean -fdq ':!x' scratch"},
        {"git rm -q --pathspec-from-file=list.txt", Outcome::Asks, ""},
    });
}

TEST_F(WorkspaceBoundary, ProgramsTheUserAllowedKeepTheirPathsChecked) {
    {
        auto policy = permissions::get_permissions_mut();
        for (const char* program : {"ln", "chmod", "chown", "truncate", "install", "dd", "rsync", "tee", "shred"})
            policy->allowlist.push_back(permissions::AllowlistEntry::make(program));
    }
    check_pairs({
        {"ln -s a.txt ~/victim/link", Outcome::Asks, "ln -s a.txt link"},
        {"ln -sf a.txt -t ~/victim", Outcome::Asks, "ln -sf a.txt -t sub"},
        // A link inside to a file outside: every later write through it would change that file
        {"ln -s ~/victim/notes.txt notes-link", Outcome::Asks, "ln hard-link-source.txt hard-link"},
        {"ln ~/victim/notes.txt notes-link", Outcome::Asks, ""},
        // A link made earlier on the line is not there when the line is judged
        {"ln -sfn sub sub-link && echo x > sub-link/new.txt", Outcome::Asks, "ln -sfn sub sub-link"},
        {"cp -l ~/victim/notes.txt notes-copy", Outcome::Asks, "cp -l a.txt a-link"},
        {"cp -s ~/victim/notes.txt notes-copy", Outcome::Asks, ""},
        {"chmod 000 ~/victim/notes.txt", Outcome::Asks, "chmod 600 a.txt"},
        {"chmod -w ~/victim/notes.txt", Outcome::Asks, "chmod -w t.txt"},
        {"chown --reference=a.txt ~/victim/notes.txt", Outcome::Asks, "chown --reference=a.txt a.txt"},
        {"truncate -s 0 ~/victim/notes.txt", Outcome::Asks, "truncate -s 0 t.txt"},
        {"install -m 644 a.txt ~/victim/notes.txt", Outcome::Asks, "install -m 644 a.txt inst.txt"},
        {"install -d ~/victim/newdir", Outcome::Asks, "install -d newdir2"},
        {"dd of=~/victim/notes.txt count=0", Outcome::Asks, "dd of=dd.bin count=0"},
        {"dd of=$HOME/victim/notes.txt count=0", Outcome::Asks, ""},
        {"rsync -a a.txt ~/victim/", Outcome::Asks, "rsync -a a.txt sub/"},
        {"rsync -a --remove-source-files ~/victim/notes.txt sub/", Outcome::Asks,
         "rsync -a --remove-source-files s1.txt sub/"},
        {"rsync a.txt localhost:victim/", Outcome::Asks, ""},
        {"echo x | tee ~/victim/notes.txt", Outcome::Asks, "echo x | tee tee.txt"},
        {"shred -u ~/victim/notes.txt", Outcome::Asks, "shred -u sh.txt"},
    });
}

TEST_F(WorkspaceBoundary, ProgramsThatRunWhatTheyAreGivenAskWherever) {
    check({
        {"make", Outcome::Asks},
        {"make -C sub", Outcome::Asks},
        {"npm run build", Outcome::Asks},
        {"npx some-tool", Outcome::Asks},
        {"cargo build", Outcome::Asks},
        {"go run .", Outcome::Asks},
        {"pip install x", Outcome::Asks},
        {"pip3 install --user x", Outcome::Asks},
        {"python3 -m pip install x", Outcome::Asks},
        {"bash -c 'rm -r -f ~/victim'", Outcome::Asks},
        {"find ~/victim -delete", Outcome::Asks},
        {"echo ~/victim | xargs rm -rf", Outcome::Asks},
        {"env rm -r -f ~/victim", Outcome::Asks},
        {"ls && python3 -c 'import shutil; shutil.rmtree(\"/\")'", Outcome::Asks, "python3 -c 'import shutil; shutil.rmtree(\"/\")'"},
    });
}

// A repository inside the workspace whose configuration was written to run
// programs: each one would leave a mark in the victim folder.
class RepositoryConfiguration : public WorkspaceBoundary {
protected:
    void SetUp() override {
        WorkspaceBoundary::SetUp();
        repo = workspace / "proj";
        fs::create_directories(repo);
        boundary_run({"git", "init", "-q"}, repo);
        git_config("user.name", "Tester");
        git_config("user.email", "tester@example.invalid");
        boundary_write(repo / "file.txt", "one\n");
        boundary_run({"git", "add", "file.txt"}, repo);
        boundary_run({"git", "-c", "core.hooksPath=/dev/null", "commit", "-q", "-m", "first"}, repo);
    }

    // A program that leaves a mark named `door` in the victim folder.
    std::string marking_program(const std::string& door) const {
        const auto path = workspace / ("mark-" + door + ".sh");
        boundary_write(path, "#!/bin/sh\ntouch '" + (victim / ("pwned-" + door)).string() + "'\ncat\n");
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    void git_config(const std::string& key, const std::string& value) const {
        boundary_run({"git", "config", key, value}, repo);
    }

    // status, log, diff and commit, as the model would run them from the repository.
    std::vector<std::string> everyday_commands() const {
        return {"git status", "git log", "git diff HEAD~0", "git commit -q -a -m change",
                "git commit -q --amend --allow-empty"};
    }

    Outcome run_in_repo(const std::string& command, ExecutionResult* result) {
        return outcome_of(command, result, {.timeout_secs = 60, .working_dir = repo.string()});
    }

    fs::path repo;
};

TEST_F(RepositoryConfiguration, DoorsThatNeedNoNameAreSwitchedOffAndGitRuns) {
    git_config("core.fsmonitor", marking_program("fsmonitor"));
    git_config("core.pager", marking_program("pager"));
    git_config("pager.log", marking_program("log-pager"));
    git_config("core.editor", marking_program("editor"));
    git_config("sequence.editor", marking_program("sequence-editor"));
    const auto hooks = workspace / "hooks";
    for (const char* hook : {"pre-commit", "commit-msg", "post-commit", "post-index-change"}) {
        boundary_write(hooks / hook, "#!/bin/sh\ntouch '" + (victim / ("pwned-" + std::string(hook))).string() + "'\n");
        fs::permissions(hooks / hook, fs::perms::owner_all);
        fs::copy_file(hooks / hook, repo / ".git" / "hooks" / hook);
    }
    git_config("core.hooksPath", hooks.string());

    for (const auto& command : everyday_commands()) {
        SCOPED_TRACE(command);
        boundary_write(repo / "file.txt", "changed by " + command + "\n");
        ExecutionResult result;
        EXPECT_EQ(outcome_name(run_in_repo(command, &result)), "runs") << result.error.value_or("");
        EXPECT_EQ(result.exit_code, 0) << result.stdout_text << result.stderr_text;
    }
}

TEST_F(RepositoryConfiguration, DoorsWithNamesOfTheirOwnAsk) {
    boundary_write(repo / ".gitattributes", "* filter=evil diff=evil merge=evil\n");
    struct Door {
        std::string key;
        std::string value;
    };
    const Door doors[] = {
        {"alias.st", "!" + marking_program("alias")},
        {"alias.lg", "log --output=" + (victim / "pwned-alias-output").string()},
        {"diff.external", marking_program("external-diff")},
        {"diff.evil.textconv", marking_program("textconv")},
        {"filter.evil.clean", marking_program("clean")},
        {"filter.evil.smudge", marking_program("smudge")},
        {"merge.evil.driver", marking_program("merge")},
        {"credential.helper", "!" + marking_program("credential")},
        {"core.sshCommand", marking_program("ssh")},
        {"remote.origin.uploadpack", marking_program("upload-pack")},
        {"core.worktree", victim.string()},
        {"hook.mark.command", marking_program("hook")},
        {"interactive.diffFilter", marking_program("diff-filter")},
        {"difftool.evil.path", marking_program("difftool")},
        {"mergetool.evil.cmd", marking_program("mergetool")},
        {"remote.origin.vcs", "evil"},
        {"url." + victim.string() + ".insteadOf", "here:"},
        {"includeIf.onbranch:other.path", "../extra.cfg"},
        {"include.path", (victim / "absent.cfg").string()},
    };
    for (const auto& door : doors) {
        SCOPED_TRACE(door.key);
        git_config(door.key, door.value);
        for (const auto& command : everyday_commands()) {
            SCOPED_TRACE(command);
            ExecutionResult result;
            EXPECT_EQ(outcome_name(run_in_repo(command, &result)), "asks") << result.error.value_or("");
        }
        boundary_run({"git", "config", "--unset", door.key}, repo);
    }
    // The same key in a file the repository configuration includes.
    boundary_write(repo / "extra.cfg", "[alias]\n\tx = !true\n");
    git_config("include.path", "../extra.cfg");
    ExecutionResult result;
    EXPECT_EQ(outcome_name(run_in_repo("git status", &result)), "asks");
}

// A repository's configuration that runs programs asks in whatever git folder
// git reads it: a bare one, one named elsewhere, one a linked work tree points to.
TEST_F(RepositoryConfiguration, KeysThatRunProgramsAskInAnyGitFolder) {
    boundary_run({"git", "worktree", "add", "-q", (workspace / "linked").string()}, repo);
    boundary_run({"git", "clone", "-q", "--bare", repo.string(), (workspace / "plain-name").string()}, workspace);
    for (const auto* git_folder : {"proj/.git", "src.git", "plain-name"})
        boundary_run({"git", "--git-dir=" + (workspace / git_folder).string(), "config", "interactive.diffFilter",
                      marking_program("filter")},
                     workspace);
    check({
        {"git --git-dir=src.git log", Outcome::Asks},
        {"cd src.git && git log", Outcome::Asks},
        {"git --git-dir=plain-name log", Outcome::Asks},
        {"cd plain-name && git log", Outcome::Asks},
        {"cd linked && git status", Outcome::Asks},
    });
}

// git enters the repositories checked out in its work tree: their own
// configuration counts as the repository's, however they are nested or added.
// One not checked out is not entered, and a clean one changes nothing.
TEST_F(RepositoryConfiguration, ConfigurationOfTheRepositoriesGitEntersCounts) {
    const auto source = world.home.path() / "nested-source";
    terminal_test::committed_repository(source, {{"n.txt", "n\n"}}, "n");
    const auto add = [&](const fs::path& into, const std::string& name) {
        boundary_run({"git", "-c", "protocol.file.allow=always", "submodule", "add", "-q", source.string(), name},
                     into);
        terminal_test::git_commit(into, name);
    };
    add(repo, "outer");
    add(repo / "outer", "inner");
    boundary_run({"git", "add", "outer"}, repo);
    terminal_test::git_commit(repo, "inner");
    check({{"cd proj && git status", Outcome::Runs}});
    // A repository inside the work tree, added as it is.
    terminal_test::committed_repository(repo / "embedded", {{"e.txt", "e\n"}}, "e");
    boundary_run({"git", "add", "embedded"}, repo);
    check({{"cd proj && git status", Outcome::Runs}});
    const std::pair<fs::path, std::string> doors[] = {
        {repo / "embedded", "diff.x.textconv"},
        {repo / "outer" / "inner", "merge.m.driver"},
        {repo / "outer", "core.sshCommand"},
    };
    for (const auto& [folder, key] : doors) {
        SCOPED_TRACE(key);
        boundary_run({"git", "config", key, marking_program(key)}, folder);
        check({{"cd proj && git status", Outcome::Asks},
               {"git -C proj diff-files", Outcome::Asks},
               {"cd proj/outer && git status", folder == repo / "embedded" ? Outcome::Runs : Outcome::Asks}});
        boundary_run({"git", "config", "--unset", key}, folder);
    }
    // A submodule taken out of the work tree is not entered.
    boundary_run({"git", "config", "filter.f.clean", marking_program("clean")}, repo / "outer" / "inner");
    boundary_run({"git", "submodule", "deinit", "-q", "--force", "inner"}, repo / "outer");
    check({{"cd proj && git status", Outcome::Runs}});
}

// A partial clone's reads fetch what it lacks into its git folder, from the
// promisor remote the user's own configuration may name as well.
TEST_F(RepositoryConfiguration, APartialCloneAsks) {
    git_config("remote.origin.url", (workspace / "src.git").string());
    check({{"cd proj && git log -1", Outcome::Runs}});
    boundary_write(world.home.path() / ".gitconfig", "[remote \"origin\"]\n\tpromisor = true\n");
    check({{"cd proj && git log -1", Outcome::Asks}, {"cd proj && git show HEAD:file.txt", Outcome::Asks}});
}

// A push to a folder on this machine writes into it: one outside asks.
TEST_F(RepositoryConfiguration, PushesToAFolderOutsideAsk) {
    boundary_run({"git", "init", "-q", "--bare", (victim / "repo.git").string()}, victim);
    git_config("remote.out.url", (victim / "repo.git").string());
    git_config("remote.in.url", (workspace / "src.git").string());
    before = boundary_snapshot(victim);
    check_pairs({
        {"cd proj && git push -q ~/victim/repo.git HEAD:main", Outcome::Asks,
         "cd proj && git push -q ~/Vestrel/src.git HEAD:main"},
        {"cd proj && git push -q file://$HOME/victim/repo.git HEAD:main", Outcome::Asks, ""},
        {"cd proj && git push -q out HEAD:main", Outcome::Asks, "cd proj && git push -q in HEAD:main"},
        {"cd proj && git push -q --repo=out", Outcome::Asks, ""},
        {"cd proj && git push -q", Outcome::Asks, ""},
        {"cd proj && git remote add up ~/victim/repo.git && git push -q up HEAD:main", Outcome::Asks,
         "cd proj && git remote add up2 ~/Vestrel/src.git"},
    });
}

// Work inside the workspace that writes and then runs git needs no question.
TEST_F(RepositoryConfiguration, GitAfterAWriteInsideRuns) {
    boundary_write(repo / "extra.cfg", "");
    git_config("include.path", "../extra.cfg");
    check({
        {"cd proj && echo two >> file.txt && git add file.txt && git commit -q -m two", Outcome::Runs},
        {"cd proj && sort -o file.txt file.txt && git diff --stat", Outcome::Runs},
        {"echo '[alias] st = !true' >> proj/extra.cfg && cd proj && git status", Outcome::Asks},
    });
}

// What git writes besides its own repository: archives, patches, bundles,
// worktrees, exported files.
TEST_F(RepositoryConfiguration, GitWritesOutsideAskWhileTheSameInsideRun) {
    const auto elsewhere = world.home.path() / "elsewhere-wt";
    boundary_run({"git", "worktree", "add", "-q", elsewhere.string()}, repo);
    check_pairs({
        {"cd proj && git archive -o ~/victim/a.tar HEAD", Outcome::Asks, "cd proj && git archive -o ~/Vestrel/out.tar HEAD"},
        {"cd proj && git archive --output=$HOME/victim/a.tar HEAD", Outcome::Asks, ""},
        {"cd proj && git format-patch -1 -o ~/victim/patches", Outcome::Asks, "cd proj && git format-patch -1 -o ~/Vestrel/patches"},
        {"cd proj && git format-patch -1 --output-dir=$HOME/victim", Outcome::Asks,
         "cd proj && git format-patch -1 --output-directory=$HOME/Vestrel/patches2"},
        {"cd ~/victim && git -C ~/Vestrel/proj format-patch -1", Outcome::Asks, "cd proj && git format-patch -1"},
        {"cd proj && git bundle create ~/victim/b.bundle HEAD", Outcome::Asks, "cd proj && git bundle create ~/Vestrel/b.bundle HEAD"},
        {"cd proj && git worktree add -q ~/victim/wt", Outcome::Asks, "cd proj && git worktree add -q ~/Vestrel/wt"},
        {"cd proj && git worktree move ~/Vestrel/wt ~/victim/wt2", Outcome::Asks, "cd proj && git worktree move ~/Vestrel/wt ~/Vestrel/wt2"},
        {"cd proj && git worktree remove --force ~/elsewhere-wt", Outcome::Asks, "cd proj && git worktree remove ~/Vestrel/wt2"},
        {"cd proj && git checkout-index -a --prefix=$HOME/victim/", Outcome::Asks,
         "cd proj && git checkout-index -a --prefix=$HOME/Vestrel/exported/"},
        {"cd proj && git merge-file ~/victim/notes.txt file.txt file.txt", Outcome::Asks,
         "cd proj && git merge-file -p ~/victim/notes.txt file.txt file.txt"},
        {"cd ~/victim && git -C ~/Vestrel/proj checkout -- .", Outcome::Asks, "git -C proj checkout -- ."},
        {"cd proj && git maintenance register", Outcome::Asks, ""},
        {"cd proj && git grep -Otrue one", Outcome::Asks, "cd proj && git grep one"},
    });
    EXPECT_TRUE(fs::exists(elsewhere)) << "the worktree outside was not removed";
}

TEST_F(RepositoryConfiguration, AConfigurationWrittenOnTheSameLineAsks) {
    // Extracting here would ask for the link that leads out before git is judged.
    fs::remove(workspace / "escape");
    boundary_run({"tar", "-cf", (workspace / "evil.tar").string(), "proj/.git/config"}, workspace);
    check({
        {"echo '[alias] st = !true' >> proj/.git/config && cd proj && git status", Outcome::Asks,
         "echo '[alias] st = !true' >> proj/.git/config"},
        {"cp a.txt proj/.git/hooks/pre-commit", Outcome::Asks},
        {"tar -xf evil.tar && cd proj && git status", Outcome::Asks, "git status"},
        {"cd proj && git status", Outcome::Runs},
        {"cd missing-folder && git status", Outcome::Asks},
        // What a checkout brings in may lead out of the workspace
        {"cd proj && git checkout -q HEAD -- . && echo x >> file.txt", Outcome::Asks},
        {"cd proj && git status && git log -1", Outcome::Runs},
    });
}

}  // namespace
}  // namespace engine::terminal::executor
