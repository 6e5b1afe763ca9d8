// A paragraph's text whose last line never holds a single Chinese character: the last two
// characters (with the punctuation after them) are kept on one line. The text itself is unchanged,
// so what screen readers and searches see is the text as written.
const tail = /[\p{Script=Han}]{2}[\p{P}\s]*$/u;

export function Prose({ text }: { text: string }) {
  const match = tail.exec(text);
  if (!match) return <>{text}</>;
  return (
    <>
      {text.slice(0, match.index)}
      <span class="keep-together">{match[0]}</span>
    </>
  );
}
