/*
 * Holds, as constant data, one option table for each program the gate reads. Each table names the
 * program's flags, its options whose value is in the same word or the next, and its options whose
 * value, if given, shares their word, along with how its parser reads a cluster. option_table
 * finds a table by program name after mapping aliases. option_arity and named_long_option answer
 * from an index that index_of builds for every table at once on the first query, and they locate
 * it by the table's position in kTables.
 */
#include "engine/terminal/permissions/option_tables.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace engine::terminal::permissions {
namespace {

using S = OptionSyntax;

// Options that write files other than the operands, or run programs, are left
// out where no form reads them (they ask as unknown), as are forms the gate
// does not read (unzip's -Z mode, less's +commands). The reading programs'
// tables (unconfined_admission.hpp) hold no option whose documentation names
// a write, a change of time or mode, or a program started. Each table says how
// its program's parser reads a cluster of letters, where that parser was read:
// a table that does not (top's) lets no cluster run.
constexpr auto kTables = std::to_array<OptionTable>({
    {.program = "ls",
     .flags =
         "-a --all -A --almost-all --author -b --escape -B --ignore-backups -c -C -d --directory -D --dired "
         "-f "
         "-F --file-type --full-time -g --group-directories-first -G --no-group -h --human-readable --si -H "
         "--dereference-command-line --dereference-command-line-symlink-to-dir -i --inode -k --kibibytes -l "
         "-L "
         "--dereference -m -n --numeric-uid-gid -N --literal -o -p -q --hide-control-chars "
         "--show-control-chars -Q --quote-name -r --reverse -R --recursive -s --size -S -t -u -U -v -x -X -Z "
         "--context --zero -1 --help --version",
     .valued = "--block-size --format --hide --indicator-style -I --ignore --quoting-style --sort --time "
               "--time-style -T --tabsize -w --width",
     .attached = "--color --classify --hyperlink",
     .syntax = S::Getopt},
    {.program = "cat",
     .flags = "-A --show-all -b --number-nonblank -e -E --show-ends -n --number -s --squeeze-blank -t -T "
              "--show-tabs "
              "-u -v --show-nonprinting --help --version",
     .syntax = S::Getopt},
    {.program = "head",
     .flags = "-q --quiet --silent -v --verbose -z --zero-terminated --help --version",
     .valued = "-c --bytes -n --lines",
     .syntax = S::Getopt,
     .numbers = true},
    {.program = "tail",
     .flags = "-f -F -q --quiet --silent --retry -v --verbose -z --zero-terminated --help --version",
     .valued = "-c --bytes -n --lines --max-unchanged-stats --pid -s --sleep-interval",
     .attached = "--follow",
     .syntax = S::Getopt,
     .numbers = true},
    {.program = "wc",
     .flags = "-c --bytes -m --chars -l --lines -L --max-line-length -w --words --help --version",
     .valued = "--files0-from",
     .attached = "--total",
     .syntax = S::Getopt},
    {.program = "sort",
     .flags =
         "-b --ignore-leading-blanks -d --dictionary-order -f --ignore-case -g --general-numeric-sort -i "
         "--ignore-nonprinting -M --month-sort -h --human-numeric-sort -n --numeric-sort -R --random-sort -r "
         "--reverse -V --version-sort -c -C --debug -m --merge -s --stable -u --unique -z --zero-terminated "
         "--help --version",
     .valued = "--random-source --sort --batch-size --files0-from -k --key -S --buffer-size -t "
               "--field-separator --parallel",
     .attached = "--check",
     .syntax = S::Getopt},
    {.program = "uniq",
     .flags =
         "-c --count -d --repeated -D -i --ignore-case -u --unique -z --zero-terminated --help --version",
     .valued = "-f --skip-fields -s --skip-chars -w --check-chars",
     .attached = "--all-repeated --group",
     .syntax = S::Getopt},
    {.program = "cut",
     .flags = "-n --complement -s --only-delimited -z --zero-terminated --help --version",
     .valued = "-b --bytes -c --characters -d --delimiter -f --fields --output-delimiter",
     .syntax = S::Getopt},
    {.program = "tr",
     .flags = "-c -C --complement -d --delete -s --squeeze-repeats -t --truncate-set1 --help --version",
     .syntax = S::Getopt},
    {.program = "diff",
     .flags =
         "--normal -q --brief -s --report-identical-files -c -u -e --ed -n --rcs -y --side-by-side "
         "--left-column --suppress-common-lines -p --show-c-function -t --expand-tabs -T --initial-tab "
         "--suppress-blank-empty -r --recursive --no-dereference -N --new-file "
         "--unidirectional-new-file --ignore-file-name-case --no-ignore-file-name-case -i --ignore-case -E "
         "--ignore-tab-expansion -Z --ignore-trailing-space -b --ignore-space-change -w --ignore-all-space "
         "-B "
         "--ignore-blank-lines -a --text --strip-trailing-cr -d --minimal --speed-large-files --help -v "
         "--version",
     .valued =
         "-C -U -W --width -F --show-function-line --label --tabsize -x --exclude -X --exclude-from -S "
         "--starting-file --from-file --to-file -I --ignore-matching-lines -D --ifdef --old-group-format "
         "--new-group-format --unchanged-group-format --changed-group-format --line-format "
         "--old-line-format --new-line-format --unchanged-line-format --horizon-lines --palette",
     .attached = "--context --unified --color",
     .syntax = S::Getopt},
    {.program = "cmp",
     .flags = "-b --print-bytes -l --verbose -s --quiet --silent --help -v --version",
     .valued = "-i --ignore-initial -n --bytes",
     .syntax = S::Getopt},
    {.program = "grep",
     .flags =
         "-E --extended-regexp -F --fixed-strings -G --basic-regexp -P --perl-regexp -i -y --ignore-case "
         "--no-ignore-case -w --word-regexp -x --line-regexp -z --null-data -s --no-messages -v "
         "--invert-match -V --version --help -b --byte-offset -n --line-number --line-buffered -H "
         "--with-filename -h --no-filename -o --only-matching -q --quiet --silent -a --text -I -r "
         "--recursive "
         "-R --dereference-recursive -L --files-without-match -l --files-with-matches -c --count -T "
         "--initial-tab -Z --null --no-group-separator -U --binary",
     .valued = "-e --regexp -f --file -m --max-count --label --binary-files -d --directories -D --devices "
               "--include --exclude --exclude-from --exclude-dir -B --before-context -A --after-context -C "
               "--context --group-separator",
     .attached = "--color --colour",
     .syntax = S::Getopt,
     .numbers = true},
    {.program = "cp",
     .flags =
         "-a --archive --attributes-only -b --copy-contents -d -f --force -i --interactive -H -l --link -L "
         "--dereference -n --no-clobber -P --no-dereference -p --parents -R -r --recursive "
         "--remove-destination --strip-trailing-slashes -s --symbolic-link -T --no-target-directory -u "
         "--update -v --verbose -x --one-file-system -Z --help --version",
     .valued = "--no-preserve --sparse -S --suffix -t --target-directory",
     .attached = "--backup --preserve --reflink --context",
     .syntax = S::Getopt},
    {.program = "mv",
     .flags = "-b -f --force -i --interactive -n --no-clobber --strip-trailing-slashes -T "
              "--no-target-directory -u "
              "--update -v --verbose -Z --context --help --version",
     .valued = "-S --suffix -t --target-directory",
     .attached = "--backup",
     .syntax = S::Getopt},
    {.program = "rm",
     .flags = "-f --force -i -I --one-file-system --no-preserve-root -r -R --recursive -d --dir -v --verbose "
              "--help "
              "--version",
     .attached = "--interactive --preserve-root",
     .syntax = S::Getopt},
    {.program = "touch",
     .flags = "-a -c --no-create -f -h --no-dereference -m --help --version",
     .valued = "-d --date -r --reference -t --time",
     .syntax = S::Getopt},
    {.program = "mkdir",
     .flags = "-p --parents -v --verbose -Z --help --version",
     .valued = "-m --mode",
     .attached = "--context",
     .syntax = S::Getopt},
    {.program = "rmdir",
     .flags = "--ignore-fail-on-non-empty -p --parents -v --verbose --help --version",
     .syntax = S::Getopt},
    {.program = "stat",
     .flags = "-L --dereference -f --file-system -t --terse --help --version",
     .valued = "-c --format --printf",
     .attached = "--cached",
     .syntax = S::Getopt},
    {.program = "date",
     .flags = "--debug -R --rfc-email -u --utc --universal --resolution --help --version",
     .valued = "-d --date -f --file --rfc-3339 -r --reference",
     .attached = "-I --iso-8601",
     .syntax = S::Getopt},
    {.program = "uname",
     .flags =
         "-a --all -s --kernel-name -n --nodename -r --kernel-release -v --kernel-version -m --machine -p "
         "--processor -i --hardware-platform -o --operating-system --help --version",
     .syntax = S::Getopt},
    {.program = "df",
     .flags =
         "-a --all -h --human-readable -H --si -i --inodes -k -l --local --no-sync -P --portability --sync "
         "--total -T --print-type -v --help --version",
     .valued = "-B --block-size -t --type -x --exclude-type",
     .attached = "--output",
     .syntax = S::Getopt},
    {.program = "du",
     .flags = "-0 --null -a --all --apparent-size -b --bytes -c --total -D --dereference-args -s --summarize "
              "-H -h "
              "--human-readable --inodes -k -L --dereference -l --count-links -m -P --no-dereference -S "
              "--separate-dirs --si -x --one-file-system --help --version",
     .valued = "-B --block-size -d --max-depth --files0-from -t --threshold --time-style -X --exclude-from "
               "--exclude",
     .attached = "--time",
     .syntax = S::Getopt},
    {.program = "env",
     .flags = "-i --ignore-environment -0 --null --list-signal-handling -v --debug --help --version",
     .valued = "-u --unset -C --chdir -S --split-string",
     .attached = "--block-signal --default-signal --ignore-signal",
     .syntax = S::Getopt},
    {.program = "printenv", .flags = "-0 --null --help --version", .syntax = S::Getopt},
    {.program = "id",
     .flags =
         "-a -Z --context -g --group -G --groups -n --name -r --real -u --user -z --zero --help --version",
     .syntax = S::Getopt},
    {.program = "whoami", .flags = "--help --version", .syntax = S::Getopt},
    {.program = "hostname",
     .flags =
         "-a --alias -A --all-fqdns -d --domain -f --fqdn --long -i --ip-address -I --all-ip-addresses -s "
         "--short -y --yp --nis -h --help -V --version",
     .syntax = S::Getopt},
    {.program = "uptime", .flags = "-p --pretty -h --help -s --since -V --version", .syntax = S::Getopt},
    {.program = "free",
     .flags = "-b --bytes --kilo --mega --giga --tera --peta -k --kibi -m --mebi -g --gibi --tebi --pebi -h "
              "--human "
              "--si -l --lohi -t --total -v --committed -w --wide --help -V --version",
     .valued = "-s --seconds -c --count",
     .syntax = S::Getopt},
    {.program = "file",
     .flags =
         "--help -v --version -z --uncompress -Z --uncompress-noreport -b --brief -c --checking-printout -i "
         "--mime --mime-encoding --apple --extension --mime-type -k --keep-going -l --list -L --dereference "
         "-h "
         "--no-dereference -n --no-buffer -N --no-pad -0 --print0 -p --preserve-date -r --raw -s "
         "--special-files -S --no-sandbox -d --debug",
     .valued = "-m --magic-file -e --exclude --exclude-quiet -f --files-from -F --separator -P --parameter",
     .syntax = S::Getopt},
    {.program = "gzip",
     .flags =
         "-c --stdout --to-stdout -d --decompress --uncompress -f --force -h --help -k --keep -l --list -L "
         "--license -n --no-name -N --name -q --quiet -r --recursive --rsyncable --synchronous -t --test -v "
         "--verbose -V --version -1 -2 -3 -4 -5 -6 -7 -8 -9 --fast --best",
     .valued = "-S --suffix",
     .syntax = S::Getopt},
    {.program = "gunzip",
     .flags =
         "-c --stdout --to-stdout -f --force -h --help -k --keep -l --list -n --no-name -N --name -q --quiet "
         "-r --recursive --synchronous -t --test -v --verbose -V --version",
     .valued = "-S --suffix",
     .syntax = S::Getopt},
    {.program = "tar",
     .flags =
         "-A --catenate --concatenate -c --create --delete -d --diff --compare -r --append --test-label -t "
         "--list -u --update -x --extract --get --check-device -G --incremental --ignore-failed-read "
         "--no-check-device --no-seek -n --seek --sparse -S --exclude-backups --exclude-caches "
         "--exclude-caches-all --exclude-caches-under --exclude-vcs --exclude-vcs-ignores --no-null "
         "--no-recursion --no-unquote --no-verbatim-files-from --null --verbatim-files-from --recursion "
         "--unquote --anchored --ignore-case --no-anchored --no-ignore-case --no-wildcards "
         "--no-wildcards-match-slash --wildcards --wildcards-match-slash --keep-directory-symlink "
         "--keep-newer-files -k --keep-old-files --no-overwrite-dir --overwrite --overwrite-dir "
         "--recursive-unlink --remove-files --skip-old-files -U --unlink-first -W --verify "
         "--ignore-command-error --no-ignore-command-error -O --to-stdout --clamp-mtime "
         "--delay-directory-restore -m --touch --no-delay-directory-restore --no-same-owner "
         "--no-same-permissions --numeric-owner -p --preserve-permissions --same-permissions --same-owner -s "
         "--preserve-order --same-order --acls --no-acls --no-selinux --no-xattrs --selinux --xattrs "
         "--force-local -M --multi-volume -B --read-full-records -i --ignore-zeros --old-archive "
         "--portability "
         "--posix -a --auto-compress -j --bzip2 -J --xz --lzip --lzma --lzop --no-auto-compress --zstd -z "
         "--gzip --gunzip --ungzip -Z --compress --uncompress --hard-dereference -h --dereference "
         "--one-file-system -P --absolute-names --full-time -l --check-links -R --block-number "
         "--show-defaults --show-omitted-dirs --show-snapshot-field-ranges --show-transformed-names "
         "--show-stored-names --utc -v --verbose -o -? --help --usage --version",
     .valued =
         "-g --listed-incremental --hole-detection --level --sparse-version --add-file -C --directory "
         "--exclude --exclude-ignore --exclude-ignore-recursive --exclude-tag --exclude-tag-all "
         "--exclude-tag-under -T --files-from -X --exclude-from --group --group-map --mode --mtime --owner "
         "--owner-map --sort --xattrs-exclude --xattrs-include -f --file -L --tape-length --volno-file -b "
         "--blocking-factor --record-size -H --format --pax-option -V --label -K --starting-file "
         "--newer-mtime -N --newer --after-date --suffix --strip-components --transform --xform "
         "--index-file --no-quote-chars --quote-chars --quoting-style --warning",
     .attached = "--occurrence --one-top-level --atime-preserve --backup --checkpoint --totals",
     .syntax = S::Getopt,
     .old_style_first_word = true},
    {.program = "sed",
     .flags = "-n --quiet --silent --debug --follow-symlinks --posix -E -r --regexp-extended -s --separate "
              "--sandbox "
              "-u --unbuffered -z --null-data --help --version",
     .valued = "-e --expression -f --file -l --line-length",
     .attached = "-i --in-place",
     .syntax = S::Getopt},
    {.program = "awk",
     .flags = "-b --characters-as-bytes -c --traditional -C --copyright -D --debug -g --gen-pot -h --help -I "
              "--trace -M --bignum -N --use-lc-numeric -n --non-decimal-data -O --optimize -P --posix -r "
              "--re-interval -s --no-optimize -S --sandbox -t --lint-old -V --version",
     .valued = "-F --field-separator -v --assign -e --source",
     .attached = "-L --lint",
     .syntax = S::Getopt,
     .options_first = true},
    {.program = "find",
     .flags =
         "-H -L -P -print -print0 -ls -prune -quit -depth -d -mount -xdev -noleaf "
         "-ignore_readdir_race "
         "-noignore_readdir_race -daystart -follow -empty -executable -readable -writable -nouser -nogroup "
         "-true -false -not -a -and -o -or -help --help -version --version",
     .valued =
         "-D -name -iname -path -ipath -wholename -iwholename -regex -iregex -regextype -lname -ilname -type "
         "-xtype -size -perm -user -group -uid -gid -mtime -mmin -atime -amin -ctime -cmin -used -newer "
         "-anewer -cnewer -links -inum -samefile -maxdepth -mindepth -fstype -context -printf "
         "-files0-from -newerBB -newerBa -newerBc -newerBm -newerBt -neweraB -neweraa -newerac -neweram "
         "-newerat -newercB -newerca -newercc -newercm -newerct -newermB -newerma -newermc -newermm -newermt",
     .syntax = S::Words},
    {.program = "unzip",
     .flags =
         "-1 -2 -A -B -C -D -E -F -J -K -L -M -N -S -T -U -V -W -X -Y -a -b -c -f -j -l -n -o -p -q -s -t "
         "-u -v -z -h -hh",
     .valued = "-d -x -P -I -O",
     .syntax = S::Unzip},
    {.program = "zip",
     .flags =
         "-0 -1 -2 -3 -4 -5 -6 -7 -8 -9 -@ -A -AC -AS -B -C -D -DF -E -F -FF -FI -FS -J -L -MM -N -R -RE -S "
         "-T "
         "-U -V -VV -X -a -c -d -db -dc -dd -df -dg -du -dv -e -f -g -h -h2 -ic -j -jj -k -l -la -li -ll -m "
         "-nw "
         "-o -p -q -r -sU -sb -sc -sf -so -sp -su -sv -u -v -w -ws -ww -y -z --DOS-names --absolute-path "
         "--adjust-sfx --archive-clear --archive-set --ascii --binary --copy-entries --datafork --delete "
         "--difference-archive --display-bytes --display-counts --display-dots --display-globaldots "
         "--display-usize --display-volume --encrypt --entry-comments --fifo --filesync --fix --fixfix "
         "--freshen --from-crlf --grow --help --ignore-case --junk-paths --junk-sfx --latest-time --license "
         "--log-append --log-info --longnames --more-help --move --must-match --names-stdin "
         "--no-dir-entries --no-extra --no-image --no-wild --paths --preserve-case --quiet --recurse-paths "
         "--recurse-patterns --regex --show-command --show-files --show-just-unicode --show-options "
         "--show-unicode --split-bell --split-pause --split-verbose --symlinks --system-hidden --test "
         "--to-crlf --update --use-privileges --verbose --volume-label --wild-stop-dirs --archive-comment",
     .valued =
         "-b -ds -i -n -O -P -s -t -tt -x -Z -lf --temp-path --before-date --compression-method --dot-size "
         "--exclude --from-date --include --logfile-path --output-file --out --password --split-size "
         "--suffixes --unicode",
     .syntax = S::Zip,
     .abbreviates = false},
    {.program = "less",
     .flags =
         "-? -a -A -B -c -C -d -e -E -f -F -g -G -i -I -J -K -L -m -M -n -N -q -Q -r -R -s -S -u -U -V -w -W "
         "-X --help --version --quit-if-one-screen --ignore-case --IGNORE-CASE --LONG-PROMPT --LINE-NUMBERS "
         "--RAW-CONTROL-CHARS --raw-control-chars --chop-long-lines --no-init --quiet --silent "
         "--squeeze-blank-lines "
         "--tilde --status-column --file-size --follow-name --incsearch --mouse --no-keypad --no-histdups "
         "--save-marks --use-backslash --use-color --hilite-unread --HILITE-UNREAD --quit-at-eof "
         "--QUIT-AT-EOF --line-numbers --long-prompt --dumb --clear-screen --CLEAR-SCREEN --no-lessopen",
     .valued =
         "-b -h -j -p -P -t -T -x -y -z -# --buffers --max-back-scroll --jump-target --pattern "
         "--prompt --tag --tag-file --tabs --max-forw-scroll --window --shift --line-num-width --rscroll "
         "--status-col-width --wheel-lines",
     .syntax = S::Getopt,
     .plus_commands = true},
    {.program = "more",
     .flags = "-d --silent -f --logical -l --no-pause -c --print-over -p --clean-print -e --exit-on-eof -s "
              "--squeeze "
              "-u --plain -h --help -V --version",
     .valued = "-n --lines",
     .syntax = S::Getopt,
     .numbers = true,
     .plus_commands = true},
    {.program = "ps",
     .flags = "-A -a -d -e -f -F -H -j -l -L -M -N -T -V -w -x -y -Z -c --help --version --forest --headers "
              "--no-headers --deselect --cumulative --info",
     .valued = "-C -G -g -p -q -s -t -u -U -o -O -k --pid --ppid --sid --tty --user --User --group --Group "
               "--format "
               "--sort --cols --columns --lines --rows --width --quick-pid",
     .syntax = S::Getopt},
    {.program = "top", .flags = "-b -c -H -i -S -s -1 -h -v", .valued = "-d -n -p -u -U -o -O -w -E -e"},
    {.program = "htop",
     .flags = "-C --no-color -h --help -M --no-mouse -t --tree -V --version --readonly --no-unicode",
     .valued = "-d --delay -F --filter -p --pid -s --sort-key -u --user",
     .attached = "-H --highlight-changes",
     .syntax = S::Getopt},
    {.program = "locate",
     .flags = "-A --all -b --basename -c --count -e --existing -i --ignore-case -0 --null -w --wholename "
              "--regex -h "
              "--help -V --version -S --statistics -q --quiet -P -L --nofollow --follow -N --literal",
     .valued = "-d --database -l --limit -n -r --regexp",
     .syntax = S::Getopt},
    {.program = "whereis", .flags = "-b -m -s -u -l -B -M -S -f -h -V", .syntax = S::Getopt},
    {.program = "which", .flags = "-a -s", .syntax = S::Getopt},
    {.program = "cal",
     .flags = "-1 -3 -h -j -y -Y -w -m -C -N -b -e -o -p -M -S",
     .valued = "-A -B -d -s -c",
     .syntax = S::Getopt},
    {.program = "ping",
     .flags = "-4 -6 -a -A -b -B -d -D -f -h -L -n -O -q -r -R -U -v -V",
     .valued = "-c -e -F -i -I -l -m -M -N -p -Q -s -S -t -T -w -W",
     .syntax = S::Getopt},
    {.program = "dig",
     .flags = "-4 -6 -h -m -r -u -v -i",
     .valued = "-b -c -f -k -p -q -t -x -y",
     .syntax = S::Getopt},
    {.program = "host",
     .flags = "-a -A -C -d -l -r -s -T -U -v -V -4 -6",
     .valued = "-c -N -R -t -W -m",
     .syntax = S::Getopt},
    {.program = "nslookup",
     .flags =
         "-debug -nodebug -d2 -nod2 -vc -novc -search -nosearch -recurse -norecurse -fail -nofail -version",
     .attached = "-type -querytype -query -q -class -timeout -retry -port -domain -ndots",
     .syntax = S::Words},
    {.program = "tree",
     .flags = "-a -d -l -f -x -q -N -Q -p -u -g -s -h -D -F -i -r -t -c -U -v -C -n -A -S -J -X --noreport "
              "--dirsfirst --du --si --prune --help --version --inodes --device --ignore-case --matchdirs "
              "--fromfile",
     .valued = "-L -P -I -H --filelimit --timefmt --charset --sort",
     .syntax = S::NextWords,
     .abbreviates = false},
    // bash's builtins
    {.program = "cd", .flags = "-L -P -e -@", .syntax = S::Getopt, .options_first = true},
    {.program = "pwd", .flags = "-L -P", .syntax = S::Getopt, .options_first = true},
    {.program = "type", .flags = "-a -f -P -p -t", .syntax = S::Getopt, .options_first = true},
    {.program = "echo", .flags = "", .syntax = S::Operands},
    {.program = "test", .flags = "", .syntax = S::Operands},
    {.program = "[", .flags = "", .syntax = S::Operands},
    {.program = "true", .flags = "", .syntax = S::Operands},
    {.program = "false", .flags = "", .syntax = S::Operands},
    // git's own options, before its subcommand: whole words, never clustered. Its
    // subcommands take abbreviations of their long options (argument_forms.cpp).
    {.program = "git",
     .flags = "--version --help -p --paginate -P --no-pager --no-replace-objects --bare --literal-pathspecs "
              "--glob-pathspecs --noglob-pathspecs --icase-pathspecs --no-optional-locks --no-lazy-fetch "
              "--no-advice --html-path --man-path --info-path",
     .valued =
         "-C -c --git-dir --work-tree --namespace --config-env --super-prefix --attr-source --list-cmds",
     .attached = "--exec-path",
     .syntax = S::Words,
     .options_first = true},
});

// Other names the same programs go by.
constexpr auto kAliases = std::to_array<std::pair<std::string_view, std::string_view>>({{"gawk", "awk"},
                                                                                        {"mawk", "awk"},
                                                                                        {"nawk", "awk"},
                                                                                        {"plocate", "locate"},
                                                                                        {"ncal", "cal"},
                                                                                        {"zcat", "gunzip"},
                                                                                        {"dir", "ls"},
                                                                                        {"vdir", "ls"}});

// Each table's names, for lookups in constant time whatever the word's length.
struct TableIndex {
    // Every name from the table's three lists, mapped to the list it came from. The keys are views
    // into the constant table strings, which last for the whole program.
    std::unordered_map<std::string_view, OptionArity> arity;
    // Holds only names that start with "--". Sorting places every name that shares a prefix in one
    // run, starting at the lower_bound of that prefix.
    std::vector<std::string_view> long_options;  // sorted
};

// Precondition: table must be an element of kTables, since its index is found from its address;
// option_table returns such pointers. The indexes for all tables are built together on the first
// call and kept for the life of the program.
const TableIndex& index_of(const OptionTable& table) {
    // A function-local static, so the build runs once, and concurrent first calls wait for it, as
    // the language requires for such statics.
    static const auto indexes = [] {
        // One index per table, in the same order as kTables.
        std::vector<TableIndex> all(kTables.size());
        for (std::size_t i = 0; i < kTables.size(); ++i) {
            // Splits a space-separated list. Example: "-a --all" yields "-a" and then "--all".
            // After the last name, find returns npos and the list becomes empty, which ends the
            // loop.
            auto add = [&](std::string_view list, OptionArity arity) {
                while (!list.empty()) {
                    const auto blank = list.find(' ');
                    const auto option = list.substr(0, blank);
                    // Empty pieces, from doubled or trailing spaces, are skipped rather than
                    // indexed as a name.
                    if (!option.empty()) {
                        // emplace keeps an existing entry, so a name listed twice keeps the arity
                        // of the first list that named it.
                        all[i].arity.emplace(option, arity);
                        // Single-dash whole words such as find's "-name" are left out here, so
                        // they are never matched by abbreviation.
                        if (option.starts_with("--")) all[i].long_options.push_back(option);
                    }
                    list = blank == std::string_view::npos ? std::string_view{} : list.substr(blank + 1);
                }
            };
            // The lists are added in this order, so for a name in more than one list, flags win
            // over valued and valued wins over attached.
            add(kTables[i].flags, OptionArity::None);
            add(kTables[i].valued, OptionArity::Value);
            add(kTables[i].attached, OptionArity::Attached);
            // Sorted once per table, after all three lists are in, because named_long_option's
            // binary search relies on the order.
            std::ranges::sort(all[i].long_options);
        }
        return all;
    }();
    // The pointer difference into kTables gives the position of the table's index, since both were
    // built in the same order.
    return indexes[static_cast<std::size_t>(&table - kTables.data())];
}

}  // namespace

// Exact lookup only: "-l" and "--all" must match as written. None means the table does not know
// the option, and the readers turn that into a refusal.
std::optional<OptionArity> option_arity(const OptionTable& table, std::string_view option) {
    const auto& names = index_of(table).arity;
    const auto found = names.find(option);
    return found == names.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string_view> named_long_option(const OptionTable& table, std::string_view name) {
    // A name known exactly returns itself even when it is also a prefix of a longer option, so
    // ls's "--all" is not ambiguous with "--almost-all".
    if (option_arity(table, name)) return name;
    // Abbreviations need a table that takes them and at least "--" plus one letter, so "--" itself
    // is never expanded. A single-dash name that is not known exactly gives none.
    if (!table.abbreviates || name.size() < 3 || !name.starts_with("--")) return std::nullopt;
    const auto& longs = index_of(table).long_options;
    // lower_bound finds the first long option that is not below the prefix. If any option starts
    // with the prefix, this one does.
    const auto first = std::ranges::lower_bound(longs, name);
    if (first == longs.end() || !first->starts_with(name)) return std::nullopt;
    // Uniqueness needs only the next name, because all names with the prefix are adjacent. Example
    // for ls: "--alm" gives "--almost-all", since "--author" follows it. "--al" matches "--all"
    // and then "--almost-all", so it gives none.
    if (const auto second = std::next(first); second != longs.end() && second->starts_with(name))
        return std::nullopt;
    // The view points into the constant table, so it stays valid after the call.
    return *first;
}

// Names are compared byte for byte, with no path stripping or case folding, so a program given as
// a path finds no table.
const OptionTable* option_table(std::string_view program) {
    // An alias is replaced by the program it stands for. No alias maps to another alias, so one
    // pass is enough. Example: "zcat" reads with gunzip's table.
    for (auto [alias, name] : kAliases)
        if (alias == program) program = name;
    // Linear search over the tables by their program field.
    const auto found = std::ranges::find(kTables, program, &OptionTable::program);
    // An unknown program gives nullptr, which the readers treat as having no table.
    return found == kTables.end() ? nullptr : &*found;
}

}  // namespace engine::terminal::permissions
