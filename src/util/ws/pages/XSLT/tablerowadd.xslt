<?xml version="1.0"?>
<!-- The add page of a table: one input per shown field the operator gives (what the
     agent or the AP owns is not asked for, but for the key), empty but for the values the
     agent gives a new row. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="rowform.xsl"/>
  <xsl:include href="values.xsl"/>
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:variable name="t" select="/Database/Entries/*[1]"/>
  <xsl:variable name="title"><xsl:call-template name="title"><xsl:with-param name="module" select="$t"/></xsl:call-template></xsl:variable>
  <xsl:template match="/">
    <html><head><title>Add <xsl:value-of select="$title"/></title>
      <link rel="stylesheet" href="/ems/Styles/ems.css"/></head>
    <body>
      <h2 id="title">Add <xsl:value-of select="$title"/></h2>
      <form method="post" action="/ems/postAction">
        <input type="hidden" name="xmlname" value="{$t/@name}"/>
        <input type="hidden" name="xmltype" value="table"/>
        <xsl:call-template name="back"><xsl:with-param name="module" select="$t/@name"/></xsl:call-template>
        <table>
          <xsl:for-each select="$t/Header/Field[not(@edittype='hidden') and (not(@edittype='readonly') or @keyfield='true')]">
            <tr><td><xsl:call-template name="heading"><xsl:with-param name="field" select="."/></xsl:call-template></td><td>
              <xsl:call-template name="field-input">
                <xsl:with-param name="name" select="@name"/>
                <xsl:with-param name="value" select="string(@default)"/>
              </xsl:call-template>
            </td></tr>
          </xsl:for-each>
        </table>
        <input type="submit" id="add" name="_submit_add" value="Add"/>
      </form>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
