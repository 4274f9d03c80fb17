// Checks a text through a LanguageTool server with gramma, a LanguageTool client written
// elsewhere, the way its own command line does, and prints what it made of the answer as
// one JSON object. Any failure of the client ends the program with status 1.
//
// usage: node check.cjs SERVICE_ADDRESS TEXT [WORD...]
//   SERVICE_ADDRESS  the service's base address, ".../v2"
//   WORD             words of the user's dictionary: gramma drops the spelling findings
//                    ("misspelling" issues) whose word, read from the context, is one
//
// What gramma 1.6.0 reads of the answer to "check":
//   language.name                      printed as "Language: ..." before the findings
//   matches[].context.text, .offset, .length
//                                      the finding's word (context.text cut at offset
//                                      for length, in UTF-16 code units) and the
//                                      context line it shows, the word highlighted
//   matches[].rule.issueType           "misspelling" lets the dictionary drop it; the
//                                      colour of the finding ("grammar", "style", other)
//   matches[].rule.category.id         the "Rule:" line, and the categories it may turn off
//   matches[].message                  the "Explanation:" line
//   matches[].replacements[].value     the suggested fixes (30 at most)
//   matches[].offset, .length          where a chosen fix goes in the text (UTF-16)
// Its type declarations also list shortMessage, sentence, type.typeName, rule.id,
// rule.description and rule.isPremium, which its code does not read.
"use strict";
const path = require("path");
const gramma = require("gramma");
// The component that prints one finding, as gramma's command line does; it is not among
// the package's exports, so it is loaded by its path.
const Mistake = require(path.join(path.dirname(require.resolve("gramma")), "components", "Mistake.js"));

const plain = (text) => text.replace(/\u001b\[[0-9;]*m/g, "");

async function main() {
  const [address, text, ...dictionary] = process.argv.slice(2);
  const result = await gramma.check(text, { api_url: `${address}/check`, language: "fr-FR", dictionary });
  const fixed = gramma.replaceAll(
    text,
    result.matches
      .filter((match) => match.replacements.length > 0)
      .map((match) => ({ change: match.replacements[0].value, offset: match.offset, length: match.length })),
  );
  const report = {
    language: `Language: ${result.language.name}`,
    words: result.matches.map((match) => match.word),
    shown: result.matches.map((match) => plain(Mistake(match, false))),
    fixed,
  };
  process.stdout.write(JSON.stringify(report));
}

main().catch((error) => {
  process.stderr.write(`${error && error.stack ? error.stack : error}\n`);
  process.exit(1);
});
