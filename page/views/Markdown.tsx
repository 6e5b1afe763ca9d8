import type { ComponentChildren } from 'preact';
import { parseMarkdown, type Inline } from '../store/markdown';

function inline(nodes: Inline[], onLink: (href: string) => void): ComponentChildren {
  return nodes.map((node, i) => {
    switch (node.kind) {
      case 'text':
        return node.text;
      case 'code':
        return <code key={i}>{node.text}</code>;
      case 'strong':
        return <strong key={i}>{inline(node.children, onLink)}</strong>;
      case 'em':
        return <em key={i}>{inline(node.children, onLink)}</em>;
      case 'link':
        return (
          <a
            key={i}
            class="link"
            href="#"
            title={node.href}
            onClick={(e) => {
              e.preventDefault();
              onLink(node.href);
            }}
          >
            {inline(node.children, onLink)}
          </a>
        );
    }
  });
}

/** Release notes: Markdown turned into elements whose content is text only. */
export function Markdown({ source, onLink }: { source: string; onLink: (href: string) => void }) {
  return (
    <div class="markdown">
      {parseMarkdown(source).map((block, i) => {
        switch (block.kind) {
          case 'heading':
            return (
              <h4 key={i} class={`md-h${block.level}`}>
                {inline(block.children, onLink)}
              </h4>
            );
          case 'paragraph':
            return <p key={i}>{inline(block.children, onLink)}</p>;
          case 'quote':
            return <blockquote key={i}>{inline(block.children, onLink)}</blockquote>;
          case 'code':
            return <pre key={i}>{block.text}</pre>;
          case 'list': {
            const items = block.items.map((item, j) => <li key={j}>{inline(item, onLink)}</li>);
            return block.ordered ? <ol key={i}>{items}</ol> : <ul key={i}>{items}</ul>;
          }
        }
      })}
    </div>
  );
}
