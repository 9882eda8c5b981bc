// The Exec lines of desktop entries: split by the quoting rules, field codes expanded into whole
// arguments, values written into a shell's script as words of it.
#include "ExecLine.h"

#include "ExecLineCheck.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace platform;

TEST(ExecLine, ExecLinesSplitByTheQuotingRules)
{
    struct Case {
        const char* exec;
        std::optional<std::vector<std::string>> args;
    };
    const Case cases[] = {
        {"prog %f", std::vector<std::string>{"prog", "%f"}},
        {"  prog   a\tb  ", std::vector<std::string>{"prog", "a", "b"}},
        {R"("/opt/my prog" "a \"q\" \$ \` \\ \n" --x="y z")",
         std::vector<std::string>{"/opt/my prog", "a \"q\" $ ` \\ \\n", "--x=y z"}},
        // Nothing reaches a shell: what a shell would read is taken literally.
        {"prog ; rm -rf / | tee > out & $HOME *", std::vector<std::string>{"prog", ";", "rm", "-rf", "/", "|", "tee", ">", "out", "&", "$HOME", "*"}},
        {R"(sh -c 'exec a "$@"' x a\ b "")", std::vector<std::string>{"sh", "-c", "exec a \"$@\"", "x", "a b", ""}},
        {"prog \"open", std::nullopt},
        {"prog 'open", std::nullopt},
        {"prog a\\", std::nullopt},
        {"A=b prog", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitExecLine(c.exec), c.args) << c.exec;
}

TEST(ExecLine, FieldCodesExpandToWholeArguments)
{
    using Args = std::vector<std::string>;
    ExecContext file;
    file.targets = {"/a b/$x 'y' \"z\" %f.jpg"};
    file.name = "Viewer";
    file.icon = "viewer";
    file.entryPath = "/apps/viewer.desktop";
    ExecContext url = file;
    url.targets = {"https://example.com/a b?c=%41"};
    ExecContext local = file;
    local.targets = {"file:///a%20b/c.jpg"};
    ExecContext bytes = file;
    bytes.targets = {"file:///p/x%93%FA.jpg"}; // a name that is no UTF-8
    ExecContext none = file;
    none.targets.clear();
    none.icon.clear();
    ExecContext two = file;
    two.targets = {"/p/a b.jpg", "/p/it's.jpg"};
    // The first target in the form a shell reads back as one word.
    const std::string quoted = R"('/a b/$x '\''y'\'' "z" %f.jpg')";

    struct Case {
        const char* exec;
        const ExecContext& ctx;
        std::optional<Args> args;
    };
    const Case cases[] = {
        {"prog %f", file, Args{"prog", file.targets[0]}},
        {"prog %F --end", file, Args{"prog", file.targets[0], "--end"}},
        {"prog %u", file, Args{"prog", file.targets[0]}}, // a path stays a path, never a URL
        {"prog --file=%f", file, Args{"prog", "--file=" + file.targets[0]}},
        // Within quotes a code gives its value shell-quoted, so that a script never runs a name.
        {"prog \"%f\"", file, Args{"prog", quoted}},
        {R"(sh -c "echo opening %f >> log")", file, Args{"sh", "-c", "echo opening " + quoted + " >> log"}},
        {R"(sh -c 'view %f; echo %c')", file, Args{"sh", "-c", "view " + quoted + "; echo 'Viewer'"}},
        {R"(sh -c "view %F" --x="%u")", two, Args{"sh", "-c", R"(view '/p/a b.jpg' '/p/it'\''s.jpg')", "--x='/p/a b.jpg'"}},
        {R"(sh -c "view %i %f%% \$1" x)", file, Args{"sh", "-c", "view --icon 'viewer' " + quoted + "% $1", "x"}},
        {R"(sh -c "view %f" "")", none, Args{"sh", "-c", "view ", ""}},
        {"prog \\%f", file, Args{"prog", "%f", file.targets[0]}}, // an escaped percent sign
        {"prog %U", url, Args{"prog", url.targets[0]}},
        {"prog %f", url, Args{"prog"}}, // an address has no local file
        {"prog %f", local, Args{"prog", "/a b/c.jpg"}},
        {"prog %f", bytes, Args{"prog", "/p/x\x93\xFA.jpg"}},
        // A line without a file code takes the file after its own arguments.
        {"prog %i %c %k 100%%", file, Args{"prog", "--icon", "viewer", "Viewer", "/apps/viewer.desktop", "100%", file.targets[0]}},
        {"prog -x", two, Args{"prog", "-x", "/p/a b.jpg", "/p/it's.jpg"}},
        {"prog -x", url, Args{"prog", "-x"}},
        {"prog -x", local, Args{"prog", "-x", "/a b/c.jpg"}},
        {"prog %i %f %F --file=%f", none, Args{"prog"}},
        {"prog %d %D %n %N %v %m x %f", file, Args{"prog", "x", file.targets[0]}},
        {"prog %x", file, std::nullopt},
        {"prog a%Fb", file, std::nullopt},
        {"prog a%ib", file, std::nullopt},
        {"prog \"%x\"", file, std::nullopt},
        {"prog \"100%\"", file, std::nullopt},
        {"prog 100%", file, std::nullopt},
        {"prog \"open", file, std::nullopt},
        // The program is never a chosen file or a name from the entry.
        {"%f", file, std::nullopt},
        {"%F --x", file, std::nullopt},
        {"/bin/%c", file, std::nullopt},
        {"\"%u\"", file, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandExecLine(c.exec, c.ctx), c.args) << c.exec;
}

// A shell's script gets each value as one word of the script, quoted for the place of its
// code in the script's own quoting; a place whose quoting is not followed takes no value.
TEST(ExecLine, ScriptCodesAreQuotedForTheirPlaceInTheScript)
{
    using Args = std::vector<std::string>;
    ExecContext ctx;
    ctx.targets = {"/p/it's \"$x\" `y` \\.jpg"};
    ctx.name = "N'$";
    ExecContext two = ctx;
    two.targets = {"/p/a b", "/p/c'd"};
    ExecContext shellName = ctx;
    shellName.name = "sh";
    const std::string plain = R"('/p/it'\''s "$x" `y` \.jpg')";
    const std::string single = R"(/p/it'\''s "$x" `y` \.jpg)";
    const std::string dbl = R"(/p/it's \"\$x\" \`y\` \\.jpg)";
    struct Case {
        const char* exec;
        const ExecContext& ctx;
        std::optional<Args> args;
    };
    const Case cases[] = {
        {R"(sh -c "view %f")", ctx, Args{"sh", "-c", "view " + plain}},
        {R"(sh -c "view '%f'")", ctx, Args{"sh", "-c", "view '" + single + "'"}},
        {R"(sh -c "view \"%f\"")", ctx, Args{"sh", "-c", "view \"" + dbl + "\""}},
        {R"(sh -c 'view "a%fb" x=%f')", ctx, Args{"sh", "-c", "view \"a" + dbl + "b\" x=" + plain}},
        // A code outside the entry's quotes is in the script all the same.
        {R"(sh -c view\ %f)", ctx, Args{"sh", "-c", "view " + plain}},
        {"sh -c %f", ctx, Args{"sh", "-c", plain}},
        // The script is found after the shell's options, wherever the shell stands.
        {R"(/bin/bash -l -e -c "view '%f'" name %f)", ctx, Args{"/bin/bash", "-l", "-e", "-c", "view '" + single + "'", "name", ctx.targets[0]}},
        {R"(env A=1 dash -ec "view \"%f\"")", ctx, Args{"env", "A=1", "dash", "-ec", "view \"" + dbl + "\""}},
        {R"(bash -o pipefail -c "view %f")", ctx, Args{"bash", "-o", "pipefail", "-c", "view " + plain}},
        {R"(bash --rcfile r -c -- "view %f")", ctx, Args{"bash", "--rcfile", "r", "-c", "--", "view " + plain}},
        // Without -c the shell runs a script file: the rest are its arguments.
        {R"(sh script "%f")", ctx, Args{"sh", "script", plain}},
        // Lists: a word for each value in every place; names from the entry as words too.
        {R"(sh -c "view %F")", two, Args{"sh", "-c", R"(view '/p/a b' '/p/c'\''d')"}},
        {R"(sh -c "view '%F'")", two, Args{"sh", "-c", R"(view '/p/a b' '/p/c'\''d')"}},
        {R"(sh -c "view \"%F\"")", two, Args{"sh", "-c", R"(view "/p/a b" "/p/c'd")"}},
        {R"(sh -c "echo \"%c\" '%c' %c")", ctx, Args{"sh", "-c", R"(echo "N'\$" 'N'\''$' 'N'\''$')", ctx.targets[0]}},
        // Text the script's quoting is followed past: ${name}, escapes, comments, continuations.
        {R"(sh -c 'echo "${HOME}" \" # it'"'"'s
view %f')", ctx, Args{"sh", "-c", "echo \"${HOME}\" \\\" # it's\nview " + plain}},
        {R"(sh -c "a=b\\\"c;view %f")", ctx, Args{"sh", "-c", "a=b\\\"c;view " + plain}},
        // Places that take no value.
        {R"x(sh -c "view \$(basename %f)")x", ctx, std::nullopt},
        {R"(sh -c "view \`basename %f\`")", ctx, std::nullopt},
        {R"x(sh -c "\$(date); view %f")x", ctx, std::nullopt},
        {R"(sh -c "view \"\${x:-%f}\"")", ctx, std::nullopt},
        {R"(sh -c "view # %f")", ctx, std::nullopt},
        {R"(sh -c "view ;# %f")", ctx, std::nullopt},
        {R"(sh -c "view \\%f")", ctx, std::nullopt},
        {R"(sh -c "view \"\\%f\"")", ctx, std::nullopt},
        // A code that gives nothing joins the text on its two sides: not followed past.
        {R"(sh -c "view %d# %f")", ctx, std::nullopt},
        {R"(sh -c "view \$%d'%f'")", ctx, std::nullopt},
        {R"(sh -c "view \\%d'%f'")", ctx, std::nullopt},
        {R"(sh -c "view <%d<E %f")", ctx, std::nullopt},
        {R"(sh -c "view \$%f")", ctx, std::nullopt},
        {R"(bash -c "view \$'%f'")", ctx, std::nullopt},
        {R"(bash -c "view \$'\\'' %f")", ctx, std::nullopt},
        // $'...' ends at the same quote in every shell unless a backslash escapes one: the text
        // after it is followed.
        {R"(sh -c "\$'\\z'%f")", ctx, Args{"sh", "-c", "$'\\z'" + plain}},
        {R"(bash -c "view \$'a\\\\' '%f'")", ctx, Args{"bash", "-c", "view $'a\\\\' '" + single + "'"}},
        {R"(sh -c "cat <<E %f")", ctx, std::nullopt},
        {R"(fish -c "view %f")", ctx, std::nullopt},
        {R"(csh -c "view '%f'")", ctx, std::nullopt},
        {R"(sh -%f -c "view")", ctx, std::nullopt},
        {R"(bash -o %f -c "view")", ctx, std::nullopt},
        // A -c without its script: the file a line without a code takes would be the script.
        {"sh -c", ctx, std::nullopt},
        // Values that would move the script to another word: one that vanishes, one that reads
        // as an option, one that names a shell.
        {R"(sh %d -c "view '%f'")", ctx, std::nullopt},
        {R"(sh -c %d-x "view '%f'")", ctx, std::nullopt},
        {R"(nu %n %N-c "view %f")", ctx, std::nullopt},
        {R"(env %c -c "view '%f'")", shellName, std::nullopt},
        // A script that leaves a quote open is no script.
        {R"(sh -c "view %f '")", ctx, std::nullopt},
        {R"(sh -c "view "%f")", ctx, std::nullopt},
        // Also where the quoting was not followed to the end (a code after "$").
        {R"(sh -c 'p "%f $%d')", ctx, std::nullopt},
        {R"(sh -c 'p %f $%d "x')", ctx, std::nullopt},
        {"env A=1 bash -l -c --", ctx, std::nullopt},
        // Codes that give nothing leave the script as it is (a line without a file code takes
        // the file after it).
        {R"(sh -c "view %d# %%")", ctx, Args{"sh", "-c", "view # %", ctx.targets[0]}},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandExecLine(c.exec, c.ctx), c.args) << c.exec;
}

// The fuzz targets' check reads the scripts the expander writes as the shells read them: a
// file given to a script after a $'...' is one word of it in bash and dash alike, and the check
// finds it whole there; a name inside $'...' or after one that shells end at different quotes is
// never found whole.
TEST(ExecLine, TheFuzzCheckAndTheShellsReadAScriptAlike)
{
    const std::string file = "/p/\x01M $(x) `y` 'it' \\z.jpg";
    ExecContext ctx;
    ctx.targets = {file};
    // What printf prints in bash, which reads $'...' (an unknown escape kept as it is), and in
    // dash, which reads "$" and a single-quoted text; "F" stands for the file.
    const struct {
        const char* exec;
        const char* bash;
        const char* dash;
    } written[] = {
        {R"(sh -c "printf '[%%s]\\n' \$'\\z'%f")", "[\\zF]\n", "[$\\zF]\n"},
        {R"(sh -c "printf '[%%s]\\n' \$'a\\\\' '%f'")", "[a\\]\n[F]\n", "[$a\\\\]\n[F]\n"},
        {R"(sh -c "printf '[%%s]\\n' \$'' \"%f\"")", "[]\n[F]\n", "[$]\n[F]\n"},
    };
    for (const auto& w : written) {
        const auto line = ExpandExecLine(w.exec, ctx);
        ASSERT_TRUE(line) << w.exec;
        ASSERT_EQ(line->size(), 3u) << w.exec;
        EXPECT_TRUE(kavrel_fuzz::FilesOnlyWhole(*line, ctx.targets)) << (*line)[2];
        for (const char* shell : {"bash", "dash"}) {
            const QString program = QStandardPaths::findExecutable(QString::fromLatin1(shell));
            if (program.isEmpty()) continue;
            QProcess run;
            run.start(program, {"-c", QString::fromStdString((*line)[2])});
            ASSERT_TRUE(run.waitForFinished(10000)) << shell;
            std::string expected = shell == std::string("bash") ? w.bash : w.dash;
            expected.replace(expected.find('F'), 1, file);
            EXPECT_EQ(run.readAllStandardOutput().toStdString(), expected) << shell << ": " << (*line)[2];
        }
    }
    // Scripts the check must refuse: the file inside $'...', and after a $'...' whose \' bash
    // takes for a quote of its text and dash for its end.
    const std::vector<std::string> refused[] = {
        {"sh", "-c", "printf %s $'" + file + "'"},
        {"sh", "-c", "printf %s $'\\'' " + ShellQuote(file)},
    };
    for (const auto& line : refused) EXPECT_FALSE(kavrel_fuzz::FilesOnlyWhole(line, ctx.targets)) << line[2];
}

// The check takes every whole name out of an argument in one pass, and what a removal brings
// together goes too, as erasing the first occurrence until none is left would leave it.
TEST(ExecLine, TheCheckRemovesNamesAsRepeatedErasingWould)
{
    struct Case {
        const char* text;
        const char* name;
        const char* left;
    };
    const Case cases[] = {
        {"aabb", "ab", ""},              // the second "ab" only shows once the first is gone
        {"xabyab", "ab", "xy"},
        {"ababa", "aba", "ba"},          // overlapping: the first one goes
        {"a\x01\x01MMb", "\x01M", "ab"},
        {"abc", "", "abc"},
        {"", "ab", ""},
        {"aaaa", "aa", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kavrel_fuzz::RemoveEvery(c.text, c.name), c.left) << c.text;
}
